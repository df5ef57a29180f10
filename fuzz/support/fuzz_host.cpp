// The host operations a fuzz target runs without: a clock that moves one
// tick per wait, no sound output, user files served from the fuzz input
// (fuzz_serve_user_file), no installation source and no disc. Weak, so a
// target may define its own. Plain files and the stream handle come from
// the Linux file layer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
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

__attribute__((weak)) int32_t host_poll() { return tick_count; }
__attribute__((weak)) int32_t host_wait() { return tick_count + 1; }
__attribute__((weak)) void host_present() {}
__attribute__((weak)) void request_quit() { quit_requested = 1; }
__attribute__((weak)) void audio_open() {}
__attribute__((weak)) void audio_close() {}
__attribute__((weak)) void sound_lock() {}
__attribute__((weak)) void sound_unlock() {}
__attribute__((weak)) int32_t read_user_file(const char* name, void* buffer, int32_t size) {
    if (served.size == 0 || served.name != name || size < 0) return -1;
    size_t count = served.size < size_t(size) ? served.size : size_t(size);
    std::memcpy(buffer, served.data, count);
    return int32_t(count);
}
__attribute__((weak)) int write_user_file(const char*, const void* buffer, int32_t size) {
    auto bytes = static_cast<const uint8_t*>(buffer);
    served.written.assign(bytes, bytes + (size > 0 ? size : 0));
    return 1;
}
__attribute__((weak)) int ask_for_disc(int) { return 0; }
__attribute__((weak)) void install_source_path(char* buffer) { buffer[0] = 0; }
__attribute__((weak)) void host_show_message(const char*) {}
