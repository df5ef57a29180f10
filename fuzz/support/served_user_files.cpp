// User files served from the fuzz input (fuzz_serve_user_file) and the
// last one written kept for the target to check. The other host operations
// come from the null host, plain files and the stream handle from the
// Linux file layer. A target with user files of its own leaves this file out.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/saves.h"
#include "fuzz/support/fuzz_files.h"

namespace {

struct ServedUserFile {
    std::string name;
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<uint8_t> written;
};

ServedUserFile served;

}  // namespace

void fuzz_serve_user_file(const char* name, const uint8_t* data, size_t size) {
    served.name = name;
    served.data = data;
    served.size = size;
    served.written.clear();
}

const std::vector<uint8_t>& fuzz_written_user_file() { return served.written; }

InputNumbers fuzz_load_config(const uint8_t* data, size_t size) {
    size_t config_size = size < sizeof(GameConfig) ? size : sizeof(GameConfig);
    fuzz_serve_user_file("GAME.CFG", data, config_size);
    config_load();
    return InputNumbers{data + config_size, size - config_size};
}

int32_t read_user_file(const char* name, void* buffer, int32_t size) {
    if (served.size == 0 || served.name != name || size < 0) return -1;
    size_t count = served.size < size_t(size) ? served.size : size_t(size);
    std::memcpy(buffer, served.data, count);
    return int32_t(count);
}
int write_user_file(const char*, const void* buffer, int32_t size) {
    auto bytes = static_cast<const uint8_t*>(buffer);
    served.written.assign(bytes, bytes + (size > 0 ? size : 0));
    return 1;
}
int user_file_written(const char*) { return 0; }
int32_t user_file_failure(const char*) { return USER_FILE_FAILED; }
