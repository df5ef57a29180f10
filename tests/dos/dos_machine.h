// Helpers for the DOS host tests: a fresh simulated PC with the DOS host
// and the game core at their start, and the port trace as short lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pcsim_machine.h"

// Resets the simulated PC, the DOS host and the core state.
void fresh_machine(const PcsimConfig& config);

// The trace as lines: "out 0043 36", "in 022E FF", "int 10 4F02 0111 0000".
// Reads of the VGA status port are left out unless keep_retrace is set.
std::vector<std::string> trace_lines(bool keep_retrace = false);
// The lines from the first one equal to first on (empty when none is).
std::vector<std::string> lines_from(const std::vector<std::string>& lines, const std::string& first);
// Only the lines whose port or interrupt is in the given list.
std::vector<std::string> lines_for(const std::vector<std::string>& lines, const std::vector<uint16_t>& ports);

// A 16-bit picture filled with one colour, as a BMP.
std::vector<uint8_t> solid_bmp(int32_t width, int32_t height, uint16_t colour);
// A glyph sheet of 16 x 16 cells of 8 x 16 pixels: cell c has the colour
// 0x0800 + c where its pixel row < 8, the colour key elsewhere.
std::vector<uint8_t> font_bmp();
