// A test on a game folder of its own, read through the Linux file layer:
// the test host at its start, no archive open, the game in Russian, and
// all of it put back at the end.
#pragma once

#include <gtest/gtest.h>

#include "core/archive.h"
#include "posix/posix_host.h"
#include "posix/temp_folder.h"
#include "tests/support/test_host.h"

class GameFolderTest : public ::testing::Test {
protected:
    TempFolder folder;

    void SetUp() override {
        test_host_reset();
        archive_reset();
        current_language = 0;
        posix_set_game_folder(folder.path().c_str());
    }
    void TearDown() override {
        archive_reset();
        current_language = 0;
        posix_set_game_folder("");
    }
};
