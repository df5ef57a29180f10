// The uninstaller ("-uninst") and the launcher of an installed copy ("-run").
#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "win/install_rules.h"
#include "win/win_host.h"

namespace {

// The installed copy's folder as read from the registry. File names are joined straight onto it,
// so the stored value has to end with a backslash.
char install_location[PATH_CAPACITY];

// The major version is the low byte of GetVersion's low word, so Windows 9x and NT 4 give 4 and
// Windows 2000 gives 5.
int windows_major() { return LOBYTE(LOWORD(GetVersion())); }

// A zero-terminated REG_SZ value of at most capacity bytes, or false.
bool query_string(HKEY key, const char* name, char* out, DWORD capacity) {
    DWORD type = 0, size = capacity;
    out[0] = '\0';
    // The registry does not enforce a terminating zero, so the last stored byte is checked. Size 0
    // is ruled out first, because size - 1 would wrap.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) != ERROR_SUCCESS ||
        type != REG_SZ || size == 0 || out[size - 1] != '\0') {
        out[0] = '\0';
        return false;
    }
    return true;
}

// Tests by opening for reading, so a folder, or a file this user cannot read, also counts as
// absent.
bool file_exists(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

void delete_shortcuts() {
    char desktop[PATH_CAPACITY];
    if (!get_desktop_folder(desktop)) return;
    // The shortcut may carry the title of either language, so both names are tried; deleting one
    // that is not there does no harm.
    for (const char* title : game_titles) {
        char link[PATH_CAPACITY];
        if (path_join(link, PATH_CAPACITY, static_cast<const char*>(desktop), "\\") &&
            path_append(link, PATH_CAPACITY, title) && path_append(link, PATH_CAPACITY, ".lnk")) {
            DeleteFileA(link);
        }
    }
}

// The folders whose removal would take the system or the user's own files
// with it.
constexpr int PROTECTED_COUNT = 16;
char protected_paths[PROTECTED_COUNT][MAX_PATH];
ProtectedFolder protected_folders[PROTECTED_COUNT];

// Fills the table from the front and returns the number of entries in use. A folder the system
// cannot name does not advance n, so its slot is reused and no gap is left. The Windows folder and
// the 15 listed ones fill exactly 16 slots; a longer list needs a larger PROTECTED_COUNT.
size_t collect_protected_folders() {
    const int known[] = {CSIDL_WINDOWS,         CSIDL_SYSTEM,           CSIDL_PROGRAM_FILES,
                         CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROFILE,
                         CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL,         CSIDL_APPDATA,
                         CSIDL_LOCAL_APPDATA,   CSIDL_COMMON_APPDATA,   CSIDL_COMMON_DESKTOPDIRECTORY,
                         CSIDL_PROGRAMS,        CSIDL_STARTMENU,        CSIDL_FONTS};
    size_t n = 0;
    if (GetWindowsDirectoryA(protected_paths[n], MAX_PATH) != 0) {
        protected_folders[n] = {protected_paths[n], true};
        ++n;
    }
    for (int folder : known) {
        if (n >= PROTECTED_COUNT) break;
        if (SUCCEEDED(SHGetFolderPathA(nullptr, folder, nullptr, 0, protected_paths[n]))) {
            protected_folders[n] = {protected_paths[n], folder == CSIDL_WINDOWS || folder == CSIDL_SYSTEM};
            ++n;
        }
    }
    return n;
}

// Hands the install folder to a hidden command interpreter that removes it a
// second after this program has ended; only a folder that passes every check.
void remove_install_folder() {
    char folder[PATH_CAPACITY];
    size_t count = collect_protected_folders();
    if (!removable_install_folder(install_location, protected_folders, count, folder, PATH_CAPACITY)) return;
    char executable[PATH_CAPACITY];
    if (!path_join(executable, PATH_CAPACITY, static_cast<const char*>(folder), "\\") ||
        !path_append(executable, PATH_CAPACITY, INSTALLED_EXE_NAME)) {
        return;
    }
    // The executable is there (it may be running, so it is not opened).
    DWORD attributes = GetFileAttributesA(executable);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;  // not a folder of this game
    char parameters[2 * PATH_CAPACITY];
    // choice answers itself with Y after one second, which gives this program time to end: Windows
    // will not delete an executable that is still running. The quotes keep a folder with spaces in
    // one piece, and a command that does not fit is not run at all.
    if (!path_join(parameters, sizeof parameters, "/C choice /C Y /N /D Y /T 1 & rmdir /s /q \"",
                   static_cast<const char*>(folder)) ||
        !path_append(parameters, sizeof parameters, "\"")) {
        return;
    }
    ShellExecuteA(nullptr, "open", "cmd.exe", parameters, nullptr, SW_HIDE);
}

}  // namespace

int get_desktop_folder(char* buffer) {
    buffer[0] = '\0';
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    bool found = query_string(key, "Desktop", buffer, PATH_CAPACITY);
    RegCloseKey(key);
    // An empty value counts as not found; otherwise the shortcut paths would start at the root of
    // the current drive.
    return found && buffer[0] != '\0' ? 1 : 0;
}

// Returns 0 when either registry key cannot be opened; the shortcuts are gone by then in any case.
int run_uninstaller() {
    delete_shortcuts();
    HKEY key;
    if (RegOpenKeyExA(uninstall_root(), UNINSTALL_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    if (query_string(key, "InstallLocation", install_location, PATH_CAPACITY)) {
        // Before Windows 2000 only the game archive is deleted and the folder stays.
        if (windows_major() >= 5) {
            remove_install_folder();
        } else {
            char archive[PATH_CAPACITY];
            if (path_join(archive, PATH_CAPACITY, static_cast<const char*>(install_location), "GAME1.WAD")) {
                DeleteFileA(archive);
            }
        }
    }
    RegCloseKey(key);
    HKEY parent;
    // The key is deleted by name through its parent, hence the second handle, opened with DELETE
    // access.
    if (RegOpenKeyExA(uninstall_root(), UNINSTALL_PARENT_KEY, 0, DELETE, &parent) != ERROR_SUCCESS) return 0;
    RegDeleteKeyA(parent, "Molvo");
    RegCloseKey(parent);
    return 1;
}

bool find_installed_game() {
    HKEY key;
    if (RegOpenKeyExA(uninstall_root(), UNINSTALL_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // The result can be ignored: a failed query leaves the text empty, which the next test
    // catches.
    query_string(key, "InstallLocation", install_location, PATH_CAPACITY);
    RegCloseKey(key);
    if (install_location[0] == '\0') return false;
    size_t length = std::strlen(install_location);
    if (!path_append(install_location, PATH_CAPACITY, INSTALLED_EXE_NAME)) return false;
    bool found = file_exists(install_location);
    // Cuts the executable's name off again, so that launch_installed_game finds the bare folder:
    // "C:\Molvo\" is cut back to its 9 characters.
    install_location[length] = '\0';
    return found;
}

// Relies on find_installed_game having filled install_location, which also becomes the game's
// working folder.
void launch_installed_game() {
    char executable[PATH_CAPACITY];
    if (!path_join(executable, PATH_CAPACITY, static_cast<const char*>(install_location), INSTALLED_EXE_NAME)) return;
    ShellExecuteA(nullptr, "open", executable, nullptr, install_location, SW_SHOWNORMAL);
}
