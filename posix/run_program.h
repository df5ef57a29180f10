// Running another program from the programs around the game: molvo-tool's
// converters (ffmpeg, sox), and the tests that run molvo-tool,
// molvo-headless, molvo-dos and the oracle programs. No shell is involved,
// so no file name is ever read as shell syntax.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ProgramOptions {
    // The child's whole environment as "NAME=value" strings; nullptr: ours.
    const std::vector<std::string>* environment = nullptr;
    // Each line of standard output as it comes; when unset the output is
    // kept in ProgramRun::out.
    std::function<void(const std::string&)> on_line;
};

struct ProgramRun {
    int status = -1;    // the exit status; 128 + N when signal N stopped it; -1 when it did not start
    std::string out;    // standard output, unless handed to on_line
    std::string err;    // standard error, its first MiB
    std::string error;  // why it did not start ("not found", ...) or which signal stopped it
};

// Runs argv[0] (looked up on PATH unless it holds a '/') with exactly these
// arguments, its standard input from /dev/null.
ProgramRun run_program(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// Whether name (looked up on PATH unless it holds a '/') is a program that can be run.
bool program_available(const char* name);
