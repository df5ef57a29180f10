// The host of programs that use the core without a platform: the tools, the
// fuzz targets and the benchmarks. No window, no sound output, no user data,
// no installation source; the clock moves one tick per wait, so nothing that
// waits for a tick spins forever. Every operation is weak: a program defines
// the ones it serves itself (the fuzz targets their user files) and takes
// the rest from here.
#include "core/host.h"

__attribute__((weak)) int32_t host_poll() { return tick_count; }
__attribute__((weak)) int32_t host_wait() { return tick_count + 1; }
__attribute__((weak)) void host_present() {}
__attribute__((weak)) void request_quit() { quit_requested = 1; }
__attribute__((weak)) void audio_open() {}
__attribute__((weak)) void audio_close() {}
__attribute__((weak)) void sound_lock() {}
__attribute__((weak)) void sound_unlock() {}
__attribute__((weak)) int32_t read_user_file(const char*, void*, int32_t) { return -1; }
__attribute__((weak)) int write_user_file(const char*, const void*, int32_t) { return 0; }
__attribute__((weak)) int user_file_written(const char*) { return 0; }
__attribute__((weak)) int32_t user_file_failure(const char*) { return USER_FILE_FAILED; }
__attribute__((weak)) int ask_for_disc(int) { return 0; }
__attribute__((weak)) int host_local_time(HostTime*) { return 0; }
__attribute__((weak)) void install_source_path(char* buffer) { buffer[0] = '\0'; }
