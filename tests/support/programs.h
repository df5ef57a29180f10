// Other programs run from the tests (the oracles, the built programs),
// without a shell; a failure message carries what the program said.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "posix/run_program.h"

// Runs argv; success when it exits with 0.
inline ::testing::AssertionResult ran(const std::vector<std::string>& argv) {
    ProgramRun run = run_program(argv);
    if (run.status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << argv[0] << ": exit status " << run.status << " " << run.error << "\n"
                                         << run.err;
}

// The words of text, split at spaces: a command line written as one string.
inline std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}
