// The program's entry: the role from the command line and the file name,
// the language, the per-user data folder, the clock, and the game's start
// and shutdown around game_run. Also the per-user files, the disc prompt
// and the installation source of the host interface.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "core/host.h"
#include "core/saves.h"
#include "win/launch_rules.h"
#include "win/text_resources.h"
#include "win/win_host.h"

const char* const game_titles[2] = {"\xCF\xE5\xEB\xEB\xE2\xE8\xEA", "Pellwick"};

HINSTANCE program_instance;
char setup_folder[PATH_CAPACITY];

namespace {

// The per-user data folder, ending with a backslash; empty: the current folder.
#if defined(MOLVO_W95)
char user_data_path[PATH_CAPACITY];
#else
wchar_t user_data_path[PATH_CAPACITY];
#endif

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

#if defined(MOLVO_W95)
HANDLE open_user_file(const char* name, bool write) {
    char path[PATH_CAPACITY];
    if (!path_join(path, PATH_CAPACITY, static_cast<const char*>(user_data_path), name)) {
        return INVALID_HANDLE_VALUE;
    }
    return write ? CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                 : CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
}
#else
HANDLE open_user_file(const char* name, bool write) {
    wchar_t wide_name[PATH_CAPACITY];
    wchar_t path[PATH_CAPACITY];
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide_name, PATH_CAPACITY) == 0 ||
        !path_join(path, PATH_CAPACITY, static_cast<const wchar_t*>(user_data_path),
                   static_cast<const wchar_t*>(wide_name))) {
        return INVALID_HANDLE_VALUE;
    }
    return write ? CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                 : CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
}
#endif

void run_game(const char* command_line) {
    language_from_uninstall_entry();
    prepare_data_folder();
#if !defined(MOLVO_W95)
    // The store user's folder is joined before the settings are read, so
    // that GAME.CFG is read from the same folder it is written to.
    join_store(user_data_path, PATH_CAPACITY);
#endif
    config_load();

#if defined(MOLVO_W95)
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof(mode));
    mode.dmSize = 148;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmBitsPerPel = 16;
    mode.dmPelsWidth = 640;
    mode.dmPelsHeight = 480;
    ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
    game_config.window_left = 0;
    game_config.window_top = 0;
    game_config.window_width = 640;
    game_config.window_height = 480;
#endif
    // Without a window nothing could ever end the game: give the display back and stop.
    if (!create_game_window()) {
#if defined(MOLVO_W95)
        ChangeDisplaySettingsA(nullptr, 0);
#endif
        return;
    }
#if !defined(MOLVO_W95)
    if (game_config.fullscreen) toggle_fullscreen();
#endif

    current_language = language_from_switches(command_line, current_language);
    SetWindowTextA(game_window, game_titles[current_language]);
    ShowWindow(game_window, SW_SHOWDEFAULT);

    start_clock();
    stream_reader_start();
    game_run();
    stream_reader_stop();
    stop_clock();

#if defined(MOLVO_W95)
    ChangeDisplaySettingsA(nullptr, 0);
#endif
    destroy_game_window();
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

int32_t read_user_file(const char* name, void* buffer, int32_t size) {
    if (size < 0) return -1;
    HANDLE file = open_user_file(name, false);
    if (file == INVALID_HANDLE_VALUE) return -1;
    DWORD got = 0;
    if (!ReadFile(file, buffer, DWORD(size), &got, nullptr)) got = 0;
    CloseHandle(file);
    return int32_t(got);
}

int write_user_file(const char* name, const void* buffer, int32_t size) {
    if (size < 0) return 0;
    HANDLE file = open_user_file(name, true);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD put = 0;
    BOOL written = WriteFile(file, buffer, DWORD(size), &put, nullptr);
    CloseHandle(file);
    return written && put == DWORD(size) ? 1 : 0;
}

int ask_for_disc(int disc) {
    char format[256];
    char text[300];
    load_text(STRING_DISC_PROMPT, current_language, format, sizeof(format));
    std::snprintf(text, sizeof(text), format, disc);
    return MessageBoxA(game_window, text, game_titles[current_language], MB_ICONWARNING | MB_RETRYCANCEL) ==
                   IDRETRY
               ? 1
               : 0;
}

// The text comes as UTF-8 and the titles in code page 1251: both become
// UTF-16 for the wide call, so Russian shows whatever the ANSI code page.
// Should a conversion fail, the ANSI call shows the bytes as they are.
void host_show_message(const char* text) {
    wchar_t wide_text[512];
    wchar_t wide_title[64];
    const char* title = game_titles[current_language];
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide_text, 512) > 0 &&
        MultiByteToWideChar(1251, 0, title, -1, wide_title, 64) > 0) {
        MessageBoxW(game_window, wide_text, wide_title, MB_ICONWARNING | MB_OK);
    } else {
        MessageBoxA(game_window, text, title, MB_ICONWARNING | MB_OK);
    }
    // The box has taken the button releases: nothing pressed before it is still down.
    clear_input();
}

void install_source_path(char* buffer) {
    buffer[0] = '\0';
    HKEY key;
    if (RegOpenKeyExA(uninstall_root(), UNINSTALL_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    char value[257];
    DWORD type = 0, size = 256;
    if (RegQueryValueExA(key, "BaseLocation", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        value[size < 256 ? size : 256] = '\0';
        // A value without its terminating zero that fills all 256 bytes would be cut: refuse it.
        if (std::strlen(value) < 256) std::memcpy(buffer, value, std::strlen(value) + 1);
    }
    RegCloseKey(key);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    program_instance = instance;
    current_language = default_language();

    char module_path[PATH_CAPACITY];
    DWORD length = GetModuleFileNameA(nullptr, module_path, PATH_CAPACITY);
    if (length == 0 || length >= PATH_CAPACITY) module_path[0] = '\0';  // too long: not an installer name

    switch (choose_role(command_line, module_path, find_installed_game)) {
        case LaunchRole::UNINSTALL:
            run_uninstaller();
            break;
        case LaunchRole::LAUNCH_INSTALLED:
            launch_installed_game();
            break;
        case LaunchRole::INSTALL:
            std::memcpy(setup_folder, module_path, std::strlen(module_path) + 1);
            run_installer(setup_folder, has_switch(command_line, "-run"));
            break;
        case LaunchRole::GAME:
            run_game(command_line);
            break;
    }
    return 0;
}
