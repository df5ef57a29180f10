/*
 * Creates a game folder under /tmp on first use, points the host at it and writes input files
 * there, with removal left to an exit handler.
 */
#include "fuzz/support/fuzz_files.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "posix/posix_host.h"

namespace {

// Kept outside the function because an exit handler takes no arguments.
std::string made_folder;

void remove_made_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(made_folder, ignored);
}

}  // namespace

const std::string& fuzz_game_folder() {
    static const std::string folder = [] {
        // mkdtemp replaces the X's in place, so this must be a writable array.
        char pattern[] = "/tmp/molvo-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        made_folder = made;
        std::atexit(remove_made_folder);
        std::string result = made;
        for (const char* sub : {"/IMG", "/FMV", "/SND"}) ::mkdir((result + sub).c_str(), 0755);
        return result;
    }();
    posix_set_game_folder(folder.c_str());
    return folder;
}

std::string fuzz_stage_file(const char* relative_path, const uint8_t* data, size_t size) {
    std::string path = fuzz_game_folder() + "/" + relative_path;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return "";
    bool written = std::fwrite(data, 1, size, out) == size;
    // An empty path tells the caller that opening, writing or closing failed.
    if (std::fclose(out) != 0 || !written) return "";
    return path;
}
