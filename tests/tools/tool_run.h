// Running molvo-tool from the tests.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
    int status = -1;  // exit status
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the built molvo-tool with these arguments (no shell). path, when
// given, replaces PATH for the run.
ToolRun run_tool(const std::vector<std::string>& args, const std::string* path = nullptr);

// Runs a program from PATH (ffmpeg, ...) quietly; true when it exits with 0.
bool run_program_ok(const std::vector<std::string>& args);
bool have_program(const char* name);

std::string read_text(const std::string& path);
