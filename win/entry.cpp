// The program's entry: the role from the command line and the file name,
// the language, the per-user data folder, the clock, and the game's start
// and shutdown around game_run. Also the disc prompt and the installation
// source of the host interface.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "core/game.h"
#include "core/host.h"
#include "win/setup/launch_rules.h"
#include "win/text_resources.h"
#include "win/ui_text.h"
#include "win/win_host.h"

const char* const game_titles[2] = {"\xCF\xE5\xEB\xEB\xE2\xE8\xEA", "Pellwick"};

HINSTANCE program_instance;
char setup_folder[UTF8_PATH_CAPACITY];

namespace {

LARGE_INTEGER clock_frequency;
LARGE_INTEGER clock_origin;

void start_clock() {
    timeBeginPeriod(1);
    QueryPerformanceFrequency(&clock_frequency);
    QueryPerformanceCounter(&clock_origin);
}

void stop_clock() { timeEndPeriod(1); }

// current_language from the uninstall entry's "Language" value.
void language_from_uninstall_entry() {
    HKEY key;
    if (RegOpenKeyExA(uninstall_root(), UNINSTALL_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD type = 0, value = 0, size = sizeof(value);
    bool read = RegQueryValueExA(key, "Language", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                 &size) == ERROR_SUCCESS &&
                type == REG_DWORD && size == sizeof(value);
    RegCloseKey(key);
    current_language = language_from_registry(read, value, current_language);
}

#if defined(MOLVO_W95)
// My Documents followed by "\MOLVO\"; stays empty when it cannot be found.
void prepare_data_folder() {
    user_data_path[0] = '\0';
    CoInitialize(nullptr);
    LPITEMIDLIST items = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &items)) && items != nullptr) {
        char folder[MAX_PATH];
        if (SHGetPathFromIDListA(items, folder) &&
            path_join(user_data_path, PATH_CAPACITY, folder, "\\MOLVO\\")) {
            CreateDirectoryA(user_data_path, nullptr);
        }
        CoTaskMemFree(items);
    }
    CoUninitialize();
}
#else
// APPDATA followed by "\MOLVO\"; without APPDATA, or when it does not fit,
// the current folder.
void prepare_data_folder() {
    user_data_path[0] = L'\0';
    wchar_t folder[PATH_CAPACITY];
    DWORD length = GetEnvironmentVariableW(L"APPDATA", folder, PATH_CAPACITY);
    if (length == 0 || length >= PATH_CAPACITY) return;
    if (path_join(user_data_path, PATH_CAPACITY, static_cast<const wchar_t*>(folder), L"\\MOLVO\\")) {
        CreateDirectoryW(user_data_path, nullptr);
    }
}
#endif

// The text comes as UTF-8 and the titles in code page 1251: both become
// UTF-16 for the wide call (on Windows 9x the ANSI call gets them in 1251).
void show_warning(const char* text) {
    wchar_t wide_text[512];
    wchar_t title[64];
    if (!from_utf8(text, wide_text, 512) && MultiByteToWideChar(CP_ACP, 0, text, -1, wide_text, 512) == 0) {
        wide_text[0] = L'\0';  // too long: the box still tells that something failed
    }
    text_from_1251(game_titles[current_language], title, 64);
    message_box(game_window, wide_text, title, MB_ICONWARNING | MB_OK);
}

// The archive was refused at start: told in a box, naming it.
void tell_damaged_archive() {
    char text[PATH_CAPACITY + 128];
    game_damaged_text(game_archive_path(), text, sizeof text);
    show_warning(text);
}

// One game at a time, of either program, so that two games never write one
// GAME.SAV: the running game holds a named mutex for as long as it lives
// (the system closes it when the game ends, however it ends). A second
// start finds it, brings the running game's window to the front and ends.
bool another_game_runs() {
    static HANDLE running_game = nullptr;
    running_game = CreateMutexA(nullptr, FALSE, "MOLVO_GAME");
    if (running_game == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) return false;
    CloseHandle(running_game);
    running_game = nullptr;
    HWND window = FindWindowA("MOLVO_WND", nullptr);
    if (window != nullptr) {
        if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    }
    return true;
}

// The game's exit code: 1 when the archive was refused as damaged, else 0
// (the player quit, gave up at the disc prompt, or found another game
// running).
int run_game(const char* command_line) {
    if (another_game_runs()) return 0;
    language_from_uninstall_entry();
    prepare_data_folder();
#if !defined(MOLVO_W95)
    // The store user's folder is joined before the settings are read, so
    // that GAME.CFG is read from the same folder it is written to.
    join_store(user_data_path, PATH_CAPACITY);
#endif
    game_prepare(language_from_switches(command_line, current_language));

#if defined(MOLVO_W95)
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof(mode));
    mode.dmSize = 148;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmBitsPerPel = 16;
    mode.dmPelsWidth = 640;
    mode.dmPelsHeight = 480;
    ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
    config_set_window({0, 0, 640, 480});
#endif
    // Without a window nothing could ever end the game: give the display back and stop.
    if (!create_game_window()) {
#if defined(MOLVO_W95)
        ChangeDisplaySettingsA(nullptr, 0);
#endif
        return 0;
    }
#if !defined(MOLVO_W95)
    if (game_config.fullscreen) toggle_fullscreen();
#endif

    wchar_t title[64];
    text_from_1251(game_titles[current_language], title, 64);
    set_window_text(game_window, title);
    ShowWindow(game_window, SW_SHOWDEFAULT);

    start_clock();
    stream_reader_start();
    GameEnd end = game_run();
    stream_reader_stop();
    stop_clock();

#if defined(MOLVO_W95)
    ChangeDisplaySettingsA(nullptr, 0);
#endif
    if (end == GameEnd::DATA_DAMAGED) tell_damaged_archive();
    destroy_game_window();
    user_files_flush();
    return end == GameEnd::DATA_DAMAGED ? 1 : 0;
}

}  // namespace

int32_t clock_ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    int64_t frequency = clock_frequency.QuadPart > 0 ? clock_frequency.QuadPart : 1;
    int32_t tick = int32_t((now.QuadPart - clock_origin.QuadPart) * 60 / frequency);
    tick_count = tick;
    return tick;
}

int default_language() {
#if defined(MOLVO_W95)
    return language_from_id(GetSystemDefaultLCID());
#else
    return language_from_id(GetUserDefaultUILanguage());
#endif
}

void request_quit() {
    PostQuitMessage(0);
    quit_requested = 1;
}

int host_local_time(HostTime* now) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    *now = HostTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
    return 1;
}

int ask_for_disc(int disc) {
    wchar_t format[256], text[300], title[64];
    load_text(STRING_DISC_PROMPT, current_language, format, 256);
    std::swprintf(text, 300, format, disc);
    text_from_1251(game_titles[current_language], title, 64);
    return message_box(game_window, text, title, MB_ICONWARNING | MB_RETRYCANCEL) == IDRETRY ? 1 : 0;
}

// The "BaseLocation" value, for the core's char paths (UTF-8, or the
// system's code page on Windows 9x).
void install_source_path(char* buffer) {
    buffer[0] = '\0';
    HKEY key;
    if (RegOpenKeyExA(uninstall_root(), UNINSTALL_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    wchar_t value[PATH_CAPACITY];
    // A value that does not fit the core's 256 bytes is refused, never cut.
    if (query_registry_string(key, "BaseLocation", value, PATH_CAPACITY)) to_game_path(value, buffer, 256);
    RegCloseKey(key);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    program_instance = instance;
    current_language = default_language();

    // The rules look at the path in UTF-8; too long a path is no installer name.
    wchar_t wide_module_path[PATH_CAPACITY];
    char own_path[UTF8_PATH_CAPACITY];
    if (module_path(wide_module_path, PATH_CAPACITY) == 0 || !to_utf8(wide_module_path, own_path, sizeof own_path))
        own_path[0] = '\0';

    switch (choose_role(command_line, own_path, find_installed_game)) {
        case LaunchRole::UNINSTALL:
            run_uninstaller();
            break;
        case LaunchRole::LAUNCH_INSTALLED:
            launch_installed_game();
            break;
        case LaunchRole::INSTALL:
            std::memcpy(setup_folder, own_path, std::strlen(own_path) + 1);
            run_installer(has_switch(command_line, "-run"));
            break;
        case LaunchRole::GAME:
            return run_game(command_line);
    }
    return 0;
}
