// The host operations that the core calls and molvo_posix does not provide.
// The tool never runs the game loop: there is no window, no sound output and
// no user data; the clock is the tick_count the commands set themselves.
#include "core/host.h"

int32_t host_poll() { return tick_count; }
int32_t host_wait() { return tick_count; }
void host_present() {}
void request_quit() { quit_requested = 1; }
void audio_open() {}
void audio_close() {}
void sound_lock() {}
void sound_unlock() {}
int32_t read_user_file(const char*, void*, int32_t) { return -1; }
int write_user_file(const char*, const void*, int32_t) { return 0; }
int ask_for_disc(int) { return 0; }
void install_source_path(char* buffer) { buffer[0] = '\0'; }
void host_show_message(const char*) {}
