// Running molvo-tool from the tests.
#pragma once

#include <string>
#include <vector>

#include "posix/run_program.h"

// status, out and err of one run of the tool.
using ToolRun = ProgramRun;

// Runs the built molvo-tool with these arguments (no shell). path, when
// given, replaces PATH for the run.
ToolRun run_tool(const std::vector<std::string>& args, const std::string* path = nullptr);

std::string read_text(const std::string& path);
