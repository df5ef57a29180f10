// Fuzz target: the per-user file layer of the Linux host on files of any
// length, empty and short ones included. A read takes the bytes the file
// has and leaves the rest of the buffer alone; what is written reads back
// at once; GAME.CFG and GAME.SAV of that length load through the layer.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/inventory.h"
#include "core/loop.h"
#include "core/mixer.h"
#include "core/saves.h"
#include "core/screens.h"
#include "core/script.h"
#include "fuzz/support/fuzz_files.h"
#include "posix/posix_host.h"

namespace {

const std::string& user_folder() {
    static const std::string folder = [] {
        std::string made = fuzz_game_folder() + "/user";
        std::filesystem::create_directory(made);
        return made;
    }();
    return folder;
}

constexpr uint8_t UNTOUCHED = 0xA5;

// Reads name into a buffer of size bytes and checks it against the file.
void expect_read(const char* name, const std::vector<uint8_t>& file, size_t size) {
    std::vector<uint8_t> buffer(size, UNTOUCHED);
    size_t had = std::min(size, file.size());
    if (posix_read_user_file(user_folder().c_str(), name, buffer.data(), int32_t(size)) != int32_t(had))
        __builtin_trap();
    if (had > 0 && std::memcmp(buffer.data(), file.data(), had) != 0) __builtin_trap();
    for (size_t i = had; i < size; ++i)
        if (buffer[i] != UNTOUCHED) __builtin_trap();
}

}  // namespace

// The game's user files go through the layer under test.
int32_t read_user_file(const char* name, void* buffer, int32_t size) {
    return posix_read_user_file(user_folder().c_str(), name, buffer, size);
}
int write_user_file(const char* name, const void* buffer, int32_t size) {
    return posix_write_user_file(user_folder().c_str(), name, buffer, size);
}
int user_file_written(const char* name) { return posix_user_file_written(user_folder().c_str(), name); }
int32_t user_file_failure(const char* name) { return posix_user_file_failure(user_folder().c_str(), name); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::vector<uint8_t> file(data, data + size);
    user_folder();
    std::string staged = fuzz_stage_file("user/GAME.SAV", data, size);
    if (staged.empty()) return 0;
    // Sizes around the file's own and the records' sizes.
    for (size_t read_size : {size_t(0), size_t(1), size, size + 1, sizeof(GameConfig), sizeof(SaveGame)})
        expect_read("GAME.SAV", file, read_size);

    core_reset();
    inventory_start_new_game();
    game_load();
    if (inventory.item_count < 0 || inventory.item_count > INVENTORY_SLOTS) __builtin_trap();

    // Written through the background writer, then read back at once.
    if (write_user_file("GAME.CFG", data, int32_t(size)) != 2) __builtin_trap();
    expect_read("GAME.CFG", file, sizeof(GameConfig));
    if (user_file_written("GAME.CFG") != 1) __builtin_trap();
    config_load();
    if (size >= sizeof(GameConfig) && std::memcmp(&game_config, data, sizeof(GameConfig)) != 0) __builtin_trap();
    return 0;
}
