// The uninstaller ("-uninst") and the launcher of an installed copy ("-run").
// Paths are kept in UTF-8 and handed to the wide calls (ui_text.h).
#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "win/setup/install_rules.h"
#include "win/ui_text.h"
#include "win/win_host.h"

namespace {

// Filled by run_uninstaller and find_installed_game, read by remove_install_folder and
// launch_installed_game. File names are joined to it directly, so the stored folder has to end
// with a backslash.
char install_location[UTF8_PATH_CAPACITY];  // UTF-8

int windows_major() { return LOBYTE(LOWORD(GetVersion())); }

// A REG_SZ value in UTF-8, or false (out "").
bool query_path(HKEY key, const char* name, char* out) {
    wchar_t value[PATH_CAPACITY];
    out[0] = '\0';
    return query_registry_string(key, name, value, PATH_CAPACITY) && to_utf8(value, out, UTF8_PATH_CAPACITY);
}

// Tests by opening for reading, so a file that exists but cannot be opened counts as absent.
bool file_exists(const char* path) {
    WidePath wide(path);
    if (!wide.ok) return false;
    HANDLE file = open_file(wide.text, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

void delete_shortcuts() {
    char desktop[UTF8_PATH_CAPACITY];
    wchar_t link[PATH_CAPACITY];
    if (!get_desktop_folder(desktop)) return;
    for (const char* title : game_titles) {
        wchar_t wide_title[64];
        title_file_name(title, wide_title, 64);
        // The link path is rebuilt from the desktop folder for each title, since the appends
        // change it. A path that does not fit is skipped, so no shortened name is ever deleted.
        if (from_utf8(desktop, link, PATH_CAPACITY) && path_append(link, PATH_CAPACITY, L"\\") &&
            path_append(link, PATH_CAPACITY, static_cast<const wchar_t*>(wide_title)) &&
            path_append(link, PATH_CAPACITY, L".lnk")) {
            delete_file(link);
        }
    }
}

// The folders whose removal would take the system or the user's own files
// with it.
constexpr int PROTECTED_COUNT = 16;
// protected_folders holds pointers into these buffers, so they are static and outlive
// collect_protected_folders.
char protected_paths[PROTECTED_COUNT][UTF8_PATH_CAPACITY];
ProtectedFolder protected_folders[PROTECTED_COUNT];

// A known folder of the system in UTF-8.
bool known_folder(int folder, char* out) {
    wchar_t wide[MAX_PATH];
    if (wide_calls()) return SUCCEEDED(SHGetFolderPathW(nullptr, folder, nullptr, 0, wide)) &&
                             to_utf8(wide, out, UTF8_PATH_CAPACITY);
    // Without the wide calls the folder comes in the ANSI code page and passes through UTF-16 to
    // reach UTF-8. The length -1 converts the terminator as well.
    char narrow[MAX_PATH];
    return SUCCEEDED(SHGetFolderPathA(nullptr, folder, nullptr, 0, narrow)) &&
           MultiByteToWideChar(CP_ACP, 0, narrow, -1, wide, MAX_PATH) != 0 && to_utf8(wide, out, UTF8_PATH_CAPACITY);
}

size_t collect_protected_folders() {
    // These 15 and the separately queried Windows folder fill the 16 entries exactly. A further
    // folder needs a larger PROTECTED_COUNT, or the loop ends before the last one.
    const int known[] = {CSIDL_WINDOWS,         CSIDL_SYSTEM,           CSIDL_PROGRAM_FILES,
                         CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROFILE,
                         CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL,         CSIDL_APPDATA,
                         CSIDL_LOCAL_APPDATA,   CSIDL_COMMON_APPDATA,   CSIDL_COMMON_DESKTOPDIRECTORY,
                         CSIDL_PROGRAMS,        CSIDL_STARTMENU,        CSIDL_FONTS};
    size_t n = 0;
    wchar_t windows[MAX_PATH];
    if (GetWindowsDirectoryW(windows, MAX_PATH) != 0 && to_utf8(windows, protected_paths[n], UTF8_PATH_CAPACITY)) {
        protected_folders[n] = {protected_paths[n], true};
        ++n;
    }
    for (int folder : known) {
        if (n >= PROTECTED_COUNT) break;
        // n advances only on success, so a folder this system does not have leaves no gap and its
        // slot is used again.
        if (known_folder(folder, protected_paths[n])) {
            protected_folders[n] = {protected_paths[n], folder == CSIDL_WINDOWS || folder == CSIDL_SYSTEM};
            ++n;
        }
    }
    return n;
}

// Hands the install folder to a hidden command interpreter that removes it a
// second after this program has ended; only a folder that passes every check.
void remove_install_folder() {
    char folder[UTF8_PATH_CAPACITY];
    size_t count = collect_protected_folders();
    // From here on the work is done with folder, the form that passed the checks, and no longer
    // with install_location.
    if (!removable_install_folder(install_location, protected_folders, count, folder, UTF8_PATH_CAPACITY)) return;
    char executable[UTF8_PATH_CAPACITY];
    if (!path_join(executable, UTF8_PATH_CAPACITY, static_cast<const char*>(folder), "\\") ||
        !path_append(executable, UTF8_PATH_CAPACITY, INSTALLED_EXE_NAME)) {
        return;
    }
    // The executable is there (it may be running, so it is not opened).
    WidePath wide_executable(executable);
    DWORD attributes = wide_executable.ok ? file_attributes(wide_executable.text) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;  // not a folder of this game
    char parameters[2 * UTF8_PATH_CAPACITY];
    wchar_t wide_parameters[2 * PATH_CAPACITY];
    // choice answers itself with Y after one second and so serves as the delay. It then exits with
    // 1, which is why a single & follows: && would never reach rmdir. The quotes keep a folder
    // with spaces in one piece. If any part does not fit, nothing is run, because a path cut short
    // could name a parent folder.
    if (!path_join(parameters, sizeof parameters, "/C choice /C Y /N /D Y /T 1 & rmdir /s /q \"",
                   static_cast<const char*>(folder)) ||
        !path_append(parameters, sizeof parameters, "\"") ||
        !from_utf8(parameters, wide_parameters, 2 * PATH_CAPACITY)) {
        return;
    }
    // A running executable cannot be deleted, so this program has to end before the delay is over.
    shell_open(L"cmd.exe", wide_parameters, nullptr, SW_HIDE);
}

}  // namespace

// buffer must hold UTF8_PATH_CAPACITY bytes. It is emptied first, so a missing key leaves ""
// behind.
int get_desktop_folder(char* buffer) {
    buffer[0] = '\0';
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    bool found = query_path(key, "Desktop", buffer);
    RegCloseKey(key);
    // An empty value counts as not found; otherwise delete_shortcuts would build link paths at the
    // root of the current drive.
    return found && buffer[0] != '\0' ? 1 : 0;
}

// The shortcuts go first because they do not depend on the uninstall key; they are removed even
// when 0 is returned for a key that cannot be opened. InstallLocation has to be read before the
// key that holds it is deleted.
int run_uninstaller() {
    delete_shortcuts();
    HKEY key;
    if (RegOpenKeyExA(uninstall_root(), UNINSTALL_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    if (query_path(key, "InstallLocation", install_location)) {
        // Before major version 5 only the archive is deleted here, and the folder with its other
        // files stays.
        if (windows_major() >= 5) {
            remove_install_folder();
        } else {
            char archive[UTF8_PATH_CAPACITY];
            if (path_join(archive, UTF8_PATH_CAPACITY, static_cast<const char*>(install_location), "GAME1.WAD")) {
                WidePath wide(archive);
                if (wide.ok) delete_file(wide.text);
            }
        }
    }
    RegCloseKey(key);
    HKEY parent;
    if (RegOpenKeyExA(uninstall_root(), UNINSTALL_PARENT_KEY, 0, DELETE, &parent) != ERROR_SUCCESS) return 0;
    RegDeleteKeyA(parent, "Molvo");
    RegCloseKey(parent);
    return 1;
}

// Leaves the folder in install_location for launch_installed_game, so this has to succeed before
// that is called.
bool find_installed_game() {
    HKEY key;
    if (RegOpenKeyExA(uninstall_root(), UNINSTALL_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    query_path(key, "InstallLocation", install_location);
    RegCloseKey(key);
    // An empty folder would leave the bare executable name, which would be looked up in the
    // current directory.
    if (install_location[0] == '\0') return false;
    size_t length = std::strlen(install_location);
    if (!path_append(install_location, UTF8_PATH_CAPACITY, INSTALLED_EXE_NAME)) return false;
    bool found = file_exists(install_location);
    install_location[length] = '\0';
    return found;
}

void launch_installed_game() {
    char executable[UTF8_PATH_CAPACITY];
    if (!path_join(executable, UTF8_PATH_CAPACITY, static_cast<const char*>(install_location), INSTALLED_EXE_NAME)) {
        return;
    }
    // The folder is passed along with the executable, and nothing is started unless both convert
    // to wide text.
    WidePath file(executable), folder(install_location);
    if (file.ok && folder.ok) shell_open(file.text, nullptr, folder.text, SW_SHOWNORMAL);
}
