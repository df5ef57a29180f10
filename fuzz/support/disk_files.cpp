/*
 * Keeps one temporary game folder per process, points the host at it and writes input files there.
 */
#include "fuzz/support/fuzz_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "posix/posix_host.h"
#include "posix/temp_folder.h"

const std::string& fuzz_game_folder() {
    // Removed with its files when the fuzzer exits.
    static const TempFolder folder("molvo-fuzz");
    static const bool prepared = [] {
        if (!folder.ok()) return false;
        for (const char* sub : {"IMG", "FMV", "SND", "CAP"}) ::mkdir((folder / sub).c_str(), 0755);
        return true;
    }();
    if (!prepared) std::abort();
    // Repeated on each call, so staging a file also directs the host back to this folder.
    posix_set_game_folder(folder.path().c_str());
    return folder.path();
}

std::string fuzz_stage_file(const char* relative_path, const uint8_t* data, size_t size) {
    std::string path = fuzz_game_folder() + "/" + relative_path;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return "";
    bool written = std::fwrite(data, 1, size, out) == size;
    // Closing flushes buffered bytes and can fail itself; tested first, it also runs after a short
    // write.
    if (std::fclose(out) != 0 || !written) return "";
    return path;
}
