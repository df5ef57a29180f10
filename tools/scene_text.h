// The scene text format (docs/scene-format.md) and the binary GAME resource:
// compiling text into the exact bytes, and writing any well-formed GAME
// resource back as text that compiles to the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SceneTextError {
    int line;  // 1-based; 0 for the text as a whole
    std::string message;
};

// Compiles the text; false (errors filled, out untouched) when anything is wrong.
bool compile_scene_text(const std::string& text, std::vector<uint8_t>& out, std::vector<SceneTextError>& errors);

// Writes data as text. false with error when the data cannot be written as
// text (too short, blocks that overlap or run past the end, counts outside
// 0..64). warnings lists what the text keeps but compile will refuse.
bool decompile_scene_data(const std::vector<uint8_t>& data, std::string& text, std::string& error,
                          std::vector<std::string>& warnings);
