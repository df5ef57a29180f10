// molvo-tool's files in its fuzz targets: a folder held in memory in place
// of the file system (memory_tool_files.cpp), read, listed and written by
// the commands through tools/tool_files.h and OutputFile, so that an input
// costs no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Forgets every file and folder.
void memory_tool_files_clear();

// Puts data as the file path ("/fuzz/GAME1.WAD"), with the folders above it.
void memory_tool_files_put(const std::string& path, const uint8_t* data, size_t size);

// The bytes of the file path, or nullptr when there is none.
const std::vector<uint8_t>* memory_tool_file(const std::string& path);
