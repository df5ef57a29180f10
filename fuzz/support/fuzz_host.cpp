// The host operations a fuzz target runs without: a clock that moves one
// tick per wait, no sound output, no user files, no installation source and
// no disc. Weak, so a target that needs one of them (GAME.CFG read from the
// fuzz input, say) defines its own. Plain files and the stream handle come
// from the Linux file layer.
#include <cstdint>

#include "core/host.h"

__attribute__((weak)) int32_t host_poll() { return tick_count; }
__attribute__((weak)) int32_t host_wait() { return tick_count + 1; }
__attribute__((weak)) void host_present() {}
__attribute__((weak)) void request_quit() { quit_requested = 1; }
__attribute__((weak)) void audio_open() {}
__attribute__((weak)) void audio_close() {}
__attribute__((weak)) void sound_lock() {}
__attribute__((weak)) void sound_unlock() {}
__attribute__((weak)) int read_user_file(const char*, void*, int32_t) { return 0; }
__attribute__((weak)) int write_user_file(const char*, const void*, int32_t) { return 1; }
__attribute__((weak)) int ask_for_disc(int) { return 0; }
__attribute__((weak)) void install_source_path(char* buffer) { buffer[0] = 0; }
