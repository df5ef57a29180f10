// Fuzz target: GAME.INF as the installed DOS game reads it from the
// current directory, on the simulated PC, and the archive then looked for
// in the installation source folder it names.
//
// Input: the whole file. The language must come out as 0 or 1 (or stay as
// it was when the file is too short to hold one), the source folder as
// the zero-terminated start of the 64-byte field. C: holds GAME.INF and a
// folder CD with an archive of one small entry: a source folder that leads
// there opens it, any other one ends in the disc message.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/host.h"
#include "dos/dos_host.h"
#include "pcsim/pcsim.h"
#include "posix/temp_folder.h"

namespace {

bool write_file(const std::string& path, const void* bytes, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// A C: drive of its own for the run of the fuzzer, removed at exit.
const std::string& drive() {
    static const TempFolder folder("molvo-game-inf");
    static const bool prepared = [] {
        // One entry, "GAME" of 1 byte at the first sector after the directory.
        std::vector<uint8_t> archive(DIRECTORY_BYTES + SECTOR_SIZE, 0);
        std::memcpy(archive.data(), "GAME", 4);
        archive[9] = DIRECTORY_BYTES / SECTOR_SIZE;
        archive[12] = 1;
        return folder.ok() && ::mkdir((folder / "CD").c_str(), 0755) == 0 &&
               write_file(folder / "CD/GAME1.WAD", archive.data(), archive.size());
    }();
    if (!prepared) std::abort();
    return folder.path();
}

int open_archive(int, char**) {
    int opened = archive_open(1);
    archive_close();
    return opened ? 2 : 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string c_drive = drive();
    if (!write_file(c_drive + "/GAME.INF", data, size)) std::abort();

    // A fresh machine costs more than the rest of a run; its state between
    // runs is only the time, the printed text and the open files, which
    // pcsim_run closes. So one machine serves until its text grows long.
    static bool machine_made = false;
    if (!machine_made || pcsim_output().size() > (1u << 20)) {
        PcsimConfig config;
        config.virtual_clock = true;
        config.c_drive = c_drive;
        pcsim_reset(config);
        machine_made = true;
    }
    size_t printed_before = pcsim_output().size();
    dos_host_reset();
    archive_reset();
    current_language = 1;

    if (read_game_inf() != 1) __builtin_trap();

    int32_t language = 1;
    std::string source;
    if (size >= 4) {
        uint32_t value = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
        language = value == 1 ? 1 : 0;
        for (size_t i = 4; i < size && i < 4 + SOURCE_PATH_SIZE - 1 && data[i]; ++i) source += char(data[i]);
    }
    if (current_language != language) __builtin_trap();
    if (std::memchr(installation_source_path, 0, SOURCE_PATH_SIZE) == nullptr) __builtin_trap();
    if (source != installation_source_path) __builtin_trap();
    char given[256];
    std::memset(given, 'x', sizeof given);
    install_source_path(given);
    if (source != given) __builtin_trap();

    // The archive is not in the current directory, so only the source
    // folder can give it; where it does not, the game asks for the disc.
    int code = pcsim_run(open_archive, {"MOLVO.EXE"});
    std::string output = pcsim_output().substr(printed_before);
    if (code == 2 ? !output.empty() : code != 0 || output != "Please insert CD 1 and run the game again.\n")
        __builtin_trap();
    return 0;
}
