// What the files of the Windows host share among themselves. The two builds
// differ by one build option: MOLVO_W95 (32-bit: fullscreen 640x480 popup,
// reader thread, HKEY_LOCAL_MACHINE, My Documents) or its absence (64-bit:
// resizable window, overlapped reads, HKEY_CURRENT_USER, APPDATA, store).
#pragma once

#include <windows.h>

#include <cstdint>

#include "win/bounded_path.h"

#if defined(MOLVO_W95)
constexpr bool BUILD_W95 = true;
#else
constexpr bool BUILD_W95 = false;
#endif

constexpr char UNINSTALL_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Molvo";
constexpr char UNINSTALL_PARENT_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline HKEY uninstall_root() { return BUILD_W95 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
constexpr const char* INSTALLED_EXE_NAME = BUILD_W95 ? "MOLVO_W95.exe" : "MOLVO_x64.exe";
constexpr const char* SETUP_EXE_NAME = BUILD_W95 ? "Setup_W95.exe" : "Setup_x64.exe";

// Resources.
constexpr int ICON_GAME = 100;
constexpr int ICON_SETUP = 101;
constexpr int BITMAP_SIDE = 102;
constexpr int STRING_DISC_PROMPT = 17;
constexpr int STRING_TITLE = 20;

// The titles by language index, in Windows-1251 (text_from_1251 makes
// them UTF-16): window caption, shortcuts.
extern const char* const game_titles[2];

extern HINSTANCE program_instance;

// Entry (entry.cpp).
// The program's own folder in UTF-8,
// without a trailing backslash.
extern char setup_folder[UTF8_PATH_CAPACITY];
int32_t clock_ticks();  // ticks since the clock started; also stored in tick_count
int default_language();

// Per-user files (user_files.cpp): the data folder, ending with a
// backslash (empty: the current folder), and the wait for the writes
// handed to the writer thread, run before the program ends.
#if defined(MOLVO_W95)
extern char user_data_path[PATH_CAPACITY];
#else
extern wchar_t user_data_path[PATH_CAPACITY];
#endif
void user_files_flush();

// Game window (game_window.cpp).
extern HWND game_window;
extern HDC game_dc;
extern int32_t client_width, client_height;
extern volatile int32_t window_minimized;
extern int32_t window_active;
int create_game_window();
void toggle_fullscreen();
void save_window_rect();
void update_mouse_position();
void destroy_game_window();

// Wave output (wave_output.cpp).
extern volatile int32_t audio_running;
extern HANDLE buffer_done;
// Called by host_poll with each tick: while no device plays (none opened,
// or it stopped), the mixer is drained at the real rate.
void audio_advance(int32_t tick);

// Streaming reader (stream_reader.cpp).
void stream_reader_start();  // the reader thread (32-bit) or the overlapped event (64-bit)
void stream_reader_stop();

// Store (store.cpp, 64-bit build): appends the store user's folder to the
// data folder and sets the language when the store client is there.
void join_store(wchar_t* user_data_folder, size_t capacity);

// Installer, uninstaller and launcher.
void run_installer(bool run_flag);  // installs from setup_folder
int run_uninstaller();
bool find_installed_game();
void launch_installed_game();
int get_desktop_folder(char* buffer);  // UTF8_PATH_CAPACITY bytes of UTF-8
