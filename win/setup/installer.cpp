// The installer wizard: five modeless dialog pages over a maximised
// background window, the copy thread, the uninstall registry entry and the
// two desktop shortcuts. Paths are kept in UTF-8 and handed to the wide
// calls (ui_text.h), so a Cyrillic folder installs on any system.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>

#include "core/host.h"
#include "hostkit/window_geometry.h"
#include "win/setup/install_rules.h"
#include "win/text_resources.h"
#include "win/ui_text.h"
#include "win/win_host.h"

namespace {

struct InstallFile {
    const char* source;       // in the installer's own folder
    const char* destination;  // in install_path
};
// Entry 0 is copied in both kinds of install, entry 1 only when full_install is set, because
// copy_count takes entries from the front.
const InstallFile install_files[2] = {{SETUP_EXE_NAME, INSTALLED_EXE_NAME}, {"GAME1.WAD", "GAME1.WAD"}};

constexpr wchar_t BACKGROUND_CLASS[] = L"MOLVO_SETUP";
// These numbers are dialog ids and must stay consecutive: next_page and Back step install_page by
// one, and init_page finds the caption string by subtracting 78 (page 100 uses string 22, page 104
// string 26).
constexpr int PAGE_LANGUAGE = 100, PAGE_WELCOME = 101, PAGE_TYPE = 102, PAGE_COPY = 103, PAGE_DONE = 104;
constexpr int COPY_CHUNK = 65536;

int install_page = PAGE_LANGUAGE;
HWND current_page;
HWND background_window;
HICON setup_icon;
HANDLE copy_thread;
volatile LONG copy_failed;
int full_install;
int copy_count;
HWND copy_page;      // page 103, for the thread's messages
HWND progress_bar;   // control 62 of page 103
// Ends with a backslash when filled, as install_folder leaves it, so file names are joined to it
// without a separator. Empty means that the typed folder was refused, and copy_file then fails.
char install_path[UTF8_PATH_CAPACITY];  // UTF-8
uint8_t copy_buffer[COPY_CHUNK];

// What this run made, so that a failed or cancelled copy takes it away
// again: nothing is left that no uninstall entry names.
constexpr int MAX_MADE_FOLDERS = 64;
// Filled from the outermost folder inwards, the order in which for_each_folder_prefix calls;
// undo_copy relies on it by walking backwards.
char made_folders[MAX_MADE_FOLDERS][UTF8_PATH_CAPACITY];
int made_folder_count;
char made_files[2][UTF8_PATH_CAPACITY];
int made_file_count;
// Set by the copy thread and read by run_installer after the thread has ended, to tell a finished
// copy from one that was cancelled.
volatile LONG copy_completed;  // every file arrived
// The file a copy failed on and the system's error code, for the message.
char failed_file[UTF8_PATH_CAPACITY];
DWORD failed_error;

int windows_major() { return LOBYTE(LOWORD(GetVersion())); }

void end_wizard() { request_quit(); }

// The text of string id with "%P" replaced by the title (string 20).
void page_text(int id, wchar_t* out, size_t capacity) {
    // The texts go through UTF-8 because put_title works on bytes. out is emptied before the
    // conversions, so a text that does not convert or fit shows as nothing rather than in part.
    wchar_t text[256], title[128];
    char text8[768], title8[384], joined[1024];
    load_text(id, current_language, text, 256);
    load_text(STRING_TITLE, current_language, title, 128);
    out[0] = L'\0';
    if (to_utf8(text, text8, sizeof text8) && to_utf8(title, title8, sizeof title8) &&
        put_title(text8, title8, joined, sizeof joined)) {
        from_utf8(joined, out, capacity);
    }
}

// folder, a backslash and name, in UTF-8; false when it does not fit.
bool path_in(const char* folder, const char* name, char* out) {
    return path_join(out, UTF8_PATH_CAPACITY, folder, "\\") && path_append(out, UTF8_PATH_CAPACITY, name);
}

void remember_file(const char* path) {
    if (made_file_count < 2) std::memcpy(made_files[made_file_count++], path, std::strlen(path) + 1);
}

// Takes away the files and the folders that this run made, newest first;
// a folder that holds anything else stays.
void undo_copy() {
    // Files go first, since a folder can only be removed when it is empty. The folders follow from
    // the last to the first, so C:\Games\Molvo is gone before C:\Games is tried. Both counts end
    // at 0, which makes a second call do nothing.
    for (int i = made_file_count - 1; i >= 0; --i) {
        WidePath file(made_files[i]);
        if (file.ok) delete_file(file.text);
    }
    made_file_count = 0;
    for (int i = made_folder_count - 1; i >= 0; --i) {
        WidePath folder(made_folders[i]);
        if (folder.ok) remove_folder(folder.text);
    }
    made_folder_count = 0;
}

// The copy-error message: string 16, the file and the system's reason.
void show_copy_error() {
    wchar_t text[1024], reason[512], file[PATH_CAPACITY];
    // The string may take only 512 of the 1024 characters, which leaves the rest for the file name
    // and the system's reason.
    load_text(16, current_language, text, 512);
    reason[0] = L'\0';
    if (failed_error != 0)
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, failed_error, 0, reason,
                       512, nullptr);
    if (!from_utf8(failed_file, file, PATH_CAPACITY)) file[0] = L'\0';
    // path_append serves here as a bounded string append. The chain stops at the first piece that
    // does not fit, and the message is shown with what was joined so far.
    if (path_append(text, 1024, L"\n\n") && path_append(text, 1024, static_cast<const wchar_t*>(file)) &&
        path_append(text, 1024, L"\n")) {
        path_append(text, 1024, static_cast<const wchar_t*>(reason));
    }
    message_box(background_window, text, nullptr, MB_ICONERROR);
}

// ---------------------------------------------------------------------------
// Copying.

// Remembers the file and the reason of a failure; false.
bool copy_failure(const char* path, DWORD error) {
    // path must fit UTF8_PATH_CAPACITY with its terminator, as the copy has no check of its own.
    // The result is always false so that callers can record and return in one statement.
    std::memcpy(failed_file, path, std::strlen(path) + 1);
    failed_error = error;
    return false;
}

// Copies one entry of install_files in chunks and adds each written chunk to running_total, which
// goes on across the files for the progress bar. True only when the last byte was written; a
// cancelled copy gives false just as a failed one does.
bool copy_file(int entry, int64_t* running_total) {
    char source_path[UTF8_PATH_CAPACITY], destination[UTF8_PATH_CAPACITY];
    if (!path_in(setup_folder, install_files[entry].source, source_path)) {
        return copy_failure(install_files[entry].source, ERROR_FILENAME_EXCED_RANGE);
    }
    if (install_path[0] == '\0' ||
        !path_join(destination, UTF8_PATH_CAPACITY, static_cast<const char*>(install_path),
                   install_files[entry].destination)) {
        // A path that does not fit is refused, never cut.
        return copy_failure(install_files[entry].destination, ERROR_FILENAME_EXCED_RANGE);
    }
    WidePath wide_source(source_path), wide_destination(destination);
    if (!wide_source.ok) return copy_failure(source_path, ERROR_FILENAME_EXCED_RANGE);
    if (!wide_destination.ok) return copy_failure(destination, ERROR_FILENAME_EXCED_RANGE);
    HANDLE source = open_file(wide_source.text, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (source == INVALID_HANDLE_VALUE) return copy_failure(source_path, GetLastError());
    HANDLE target = open_file(wide_destination.text, GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL);
    if (target == INVALID_HANDLE_VALUE) {
        // The error is fetched before CloseHandle, which could replace it.
        DWORD error = GetLastError();
        CloseHandle(source);
        return copy_failure(destination, error);
    }
    // Noted as soon as the target is open and before any byte is written, so that undo_copy also
    // finds a half-written file.
    remember_file(destination);
    LARGE_INTEGER size;
    // An unknown size becomes -1, which skips the loop and gives false at the end, while an empty
    // file has 0 remaining and counts as copied.
    int64_t remaining = GetFileSizeEx(source, &size) ? size.QuadPart : -1;
    int32_t posted = 0;
    // quit_requested is looked at before each chunk, so after a cancel at most the chunk in hand,
    // 64 KiB, is still written before the thread leaves.
    while (remaining > 0 && !quit_requested) {
        DWORD chunk = DWORD(remaining < COPY_CHUNK ? remaining : COPY_CHUNK);
        DWORD got = 0, put = 0;
        // A short read can succeed without setting an error, for instance when the file became
        // shorter after its size was taken. The end-of-file code then stands in, so that the
        // message has a reason to show.
        if (!ReadFile(source, copy_buffer, chunk, &got, nullptr) || got != chunk) {
            DWORD error = GetLastError();
            copy_failure(source_path, error != 0 ? error : ERROR_HANDLE_EOF);
            break;
        }
        if (!WriteFile(target, copy_buffer, chunk, &put, nullptr) || put != chunk) {
            DWORD error = GetLastError();
            copy_failure(destination, error != 0 ? error : ERROR_DISK_FULL);
            break;
        }
        // The bar moves in whole MiB and a chunk is 64 KiB, so comparing with the last posted
        // position sends about one message in 16 chunks instead of one for each.
        int32_t position = progress_position(*running_total + chunk);
        if (position != posted) {
            // Posted, not sent, so the copying does not wait for the window's thread to handle it.
            PostMessageA(progress_bar, PBM_SETPOS, WPARAM(position), 0);
            posted = position;
        }
        *running_total += chunk;
        remaining -= chunk;
    }
    CloseHandle(source);
    CloseHandle(target);
    return remaining == 0;
}

// The thread started by prepare_copy. It touches no page beyond the text of control 61, the bar
// and the final message; undoing, error messages and the registry entry are left to the window
// thread, which acts once this one has ended.
DWORD WINAPI copy_main(void*) {
    int64_t total = 0;
    for (int i = 0; i < copy_count; ++i) {
        if (quit_requested) return 0;
        SetDlgItemTextA(copy_page, 61, install_files[i].destination);
        if (!copy_file(i, &total)) {
            // Also reached when a cancel stops copy_file in the middle, as that gives false too.
            copy_failed = 1;
            break;
        }
    }
    if (!copy_failed && !quit_requested) copy_completed = 1;
    if (!quit_requested) {
        Sleep(250);
        // Uses the id of the Next button, so command carries on from page 103 through the same
        // branch. It is posted after the result flags are set, and the thread does nothing more
        // than return afterwards.
        PostMessageA(copy_page, WM_COMMAND, 11, 0);
    }
    return 0;
}

// Makes a folder of the destination, and remembers it when it is new.
void make_destination_folder(const char* prefix, void*) {
    WidePath folder(prefix);
    if (!folder.ok || !make_folder(folder.text) || made_folder_count >= MAX_MADE_FOLDERS) return;
    std::memcpy(made_folders[made_folder_count++], prefix, std::strlen(prefix) + 1);
}

// Runs on the window thread while no copy thread exists, which is why it may reset the shared
// state without a lock. All that copy_main reads must be set before CreateThread.
void prepare_copy(HWND page) {
    made_folder_count = 0;
    made_file_count = 0;
    copy_completed = 0;
    failed_file[0] = '\0';
    failed_error = 0;
    for_each_folder_prefix(install_path, make_destination_folder, nullptr);
    copy_page = page;
    progress_bar = GetDlgItem(page, 62);
    SendMessageA(progress_bar, PBM_SETPOS, 0, 0);
    copy_count = full_install ? 2 : 1;
    int64_t total = 0;
    for (int i = 0; i < copy_count; ++i) {
        char source[UTF8_PATH_CAPACITY];
        // A file that cannot be named or opened just adds nothing to the total here; copy_file
        // meets the same obstacle later and reports it with its reason.
        if (!path_in(setup_folder, install_files[i].source, source)) continue;
        WidePath wide(source);
        HANDLE file = wide.ok ? open_file(wide.text, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL)
                              : INVALID_HANDLE_VALUE;
        if (file == INVALID_HANDLE_VALUE) continue;
        LARGE_INTEGER size;
        if (GetFileSizeEx(file, &size)) total += size.QuadPart;
        CloseHandle(file);
    }
    // Range and positions are both whole MiB, because this message carries its limits in 16 bits
    // each. A total of 734003200 bytes gives a range of 700, and the last position reaches it when
    // all bytes are copied.
    SendMessageA(progress_bar, PBM_SETRANGE, 0, MAKELPARAM(0, progress_range(total)));
    copy_failed = 0;
    copy_thread = CreateThread(nullptr, 0, copy_main, nullptr, 0, nullptr);
    if (copy_thread == nullptr) {
        copy_failure(install_files[0].destination, GetLastError());
        copy_failed = 1;
        PostMessageA(page, WM_COMMAND, 11, 0);
    }
}

// Waits for the copy thread while answering the messages it sends to the
// pages (it sets the text of control 61), so that neither waits for the other.
void wait_for_copy_thread() {
    if (copy_thread == nullptr) return;
    // The wait also returns when another thread has sent a message to this one. Peeking delivers
    // such sent messages, and PM_NOREMOVE leaves the posted ones in the queue for the main loop.
    while (MsgWaitForMultipleObjects(1, &copy_thread, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        MSG message;
        peek_message(&message, PM_NOREMOVE);
    }
    CloseHandle(copy_thread);
    // A null handle marks the thread as dealt with: later calls return at once, and run_installer
    // sees no copy left to undo.
    copy_thread = nullptr;
}

// ---------------------------------------------------------------------------
// Registry entry and shortcuts.

void set_text_value(HKEY key, const char* name, const wchar_t* value) { set_registry_string(key, name, value, true); }

// A path that cannot be turned into UTF-16 leaves its value unwritten instead of storing a cut
// one.
void set_path_value(HKEY key, const char* name, const char* utf8) {
    WidePath value(utf8);
    if (value.ok) set_registry_string(key, name, value.text, false);
}

// The link file of a language's shortcut: the desktop folder, "\", the
// title and ".lnk", in UTF-16.
bool shortcut_file(int language, wchar_t* out) {
    char desktop[UTF8_PATH_CAPACITY];
    wchar_t title[64];
    if (!get_desktop_folder(desktop) || !from_utf8(desktop, out, PATH_CAPACITY)) return false;
    title_file_name(game_titles[language], title, 64);
    return path_append(out, PATH_CAPACITY, L"\\") && path_append(out, PATH_CAPACITY, static_cast<const wchar_t*>(title)) &&
           path_append(out, PATH_CAPACITY, L".lnk");
}

// One body for both forms of the shell link: IShellLinkW with wchar_t texts and IShellLinkA with
// char texts have methods of the same names.
template <typename Link, typename Char>
void fill_link(Link* link, const Char* folder, const Char* target, const Char* icon, const Char* arguments) {
    link->SetWorkingDirectory(folder);
    link->SetPath(target);
    link->SetIconLocation(icon, 0);
    link->SetArguments(arguments);
}

// The target that the link is given. A link holds its target's path (in its
// link information) in the system's code page, and Wine reads only that
// one back: a folder that the code page cannot spell, a Cyrillic one on a
// Western system, would come back as "C:\????\..." and start nothing. Such
// a target is given by its short name, plain ASCII that names the same
// file; the working folder and the icon keep the real path, which the link
// holds in UTF-16.
void link_target(const wchar_t* path, wchar_t* out) {
    BOOL lost = FALSE;
    // Nothing is written, as the output size is 0; the call is made for lost alone.
    // WC_NO_BEST_FIT_CHARS makes a letter that would only be replaced by a similar one count as
    // lost too.
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, nullptr, 0, nullptr, &lost);
    DWORD length = lost ? GetShortPathNameW(path, out, PATH_CAPACITY) : 0;
    // GetShortPathNameW gives 0 on failure and the needed size when the buffer is too small. In
    // both cases, and when nothing was lost, the path itself is used.
    if (length == 0 || length >= PATH_CAPACITY) lstrcpynW(out, path, PATH_CAPACITY);
}

// Any failure here ends quietly without the link. The caller gets no result, so the installation
// goes on. COM must already be initialised on this thread, which run_installer does.
void create_shortcut(int language) {
    char target8[UTF8_PATH_CAPACITY];
    wchar_t name[PATH_CAPACITY];
    if (!path_join(target8, UTF8_PATH_CAPACITY, static_cast<const char*>(install_path), INSTALLED_EXE_NAME) ||
        !shortcut_file(language, name)) {
        return;
    }
    WidePath folder(install_path), target(target8);
    if (!folder.ok || !target.ok) return;
    void* link = nullptr;
    IPersistFile* file = nullptr;
    bool wide = wide_calls();
    // The interface asked for must match the casts below, since link is only a void pointer:
    // IShellLinkW when wide, IShellLinkA otherwise.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, wide ? IID_IShellLinkW : IID_IShellLinkA,
                                &link)) ||
        link == nullptr) {
        return;
    }
    auto unknown = static_cast<IUnknown*>(link);
    if (FAILED(unknown->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) || file == nullptr) {
        unknown->Release();
        return;
    }
    if (wide) {
        wchar_t spelt[PATH_CAPACITY];
        link_target(target.text, spelt);
        fill_link(static_cast<IShellLinkW*>(link), folder.text, static_cast<const wchar_t*>(spelt), target.text,
                  language == 1 ? L"-en" : L"-ru");
    } else {
        // Windows 9x: the paths in the system's code page.
        char narrow_folder[PATH_CAPACITY], narrow_target[PATH_CAPACITY];
        WideCharToMultiByte(CP_ACP, 0, folder.text, -1, narrow_folder, PATH_CAPACITY, nullptr, nullptr);
        WideCharToMultiByte(CP_ACP, 0, target.text, -1, narrow_target, PATH_CAPACITY, nullptr, nullptr);
        fill_link(static_cast<IShellLinkA*>(link), static_cast<const char*>(narrow_folder),
                  static_cast<const char*>(narrow_target), static_cast<const char*>(narrow_target),
                  language == 1 ? "-en" : "-ru");
    }
    // The name is UTF-16 in both branches, because IPersistFile has no narrow form. QueryInterface
    // added a second reference to the object, hence the two releases after it.
    file->Save(name, TRUE);
    file->Release();
    unknown->Release();
}

// Gives 0 when the key cannot be opened or made. The shortcuts are created only after that point,
// so a failed key leaves no links on the desktop either.
int write_uninstall_entry() {
    HKEY parent, key;
    // Created when missing: a user's own Uninstall key need not exist yet.
    if (RegCreateKeyExA(uninstall_root(), "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_CREATE_SUB_KEY, nullptr, &parent, nullptr) != ERROR_SUCCESS) {
        return 0;
    }
    LONG created = RegCreateKeyExA(parent, "Molvo", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                   &key, nullptr);
    // Closed before the result is tested, so that both outcomes release the parent key.
    RegCloseKey(parent);
    if (created != ERROR_SUCCESS) return 0;
    create_shortcut(0);
    create_shortcut(1);

    wchar_t title[128];
    char executable[UTF8_PATH_CAPACITY];
    char uninstall[UTF8_PATH_CAPACITY + 16];
    load_text(STRING_TITLE, current_language, title, 128);
    path_join(executable, UTF8_PATH_CAPACITY, static_cast<const char*>(install_path), INSTALLED_EXE_NAME);
    // The path stands in quotes because a folder may hold spaces, giving "C:\My Games\..."
    // -uninst. The two quotes, the space and the switch take 10 characters, within the 16 that the
    // buffer has beyond a path.
    path_join(uninstall, sizeof uninstall, "\"", static_cast<const char*>(executable));
    path_append(uninstall, sizeof uninstall, "\" -uninst");
    DWORD language = DWORD(current_language);
    set_text_value(key, "DisplayName", title);
    set_path_value(key, "DisplayIcon", executable);
    set_path_value(key, "UninstallString", uninstall);
    set_text_value(key, "Publisher", L"Orvelle Works");
    set_text_value(key, "DisplayVersion", L"0.1");
    // Written with its trailing backslash; removable_install_folder takes one such backslash off
    // when it checks the value.
    set_path_value(key, "InstallLocation", install_path);
    set_path_value(key, "BaseLocation", setup_folder);
    RegSetValueExA(key, "Language", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&language), sizeof language);
    RegFlushKey(key);
    RegCloseKey(key);
    return 1;
}

// ---------------------------------------------------------------------------
// Background window.

HBITMAP background_picture;

LRESULT CALLBACK background_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE: {
            // Beside the installer, wherever it was started from.
            char picture[UTF8_PATH_CAPACITY];
            WidePath path(path_in(setup_folder, "IMG\\WIN.BMP", picture) ? picture : "");
            // Returning 0 lets the window be created without a picture. It then shows just the
            // black brush of its class, and WM_PAINT skips the drawing.
            if (!path.ok) return 0;
            if (wide_calls()) {
                background_picture =
                    static_cast<HBITMAP>(LoadImageW(nullptr, path.text, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
            } else {
                char narrow[PATH_CAPACITY];
                if (WideCharToMultiByte(CP_ACP, 0, path.text, -1, narrow, PATH_CAPACITY, nullptr, nullptr) != 0)
                    background_picture =
                        static_cast<HBITMAP>(LoadImageA(nullptr, narrow, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
            }
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            BITMAP picture;
            if (background_picture != nullptr && GetObjectA(background_picture, sizeof picture, &picture)) {
                RECT client;
                GetClientRect(window, &client);
                ViewRect r = cover_rect(picture.bmWidth, picture.bmHeight, client.right, client.bottom);
                HDC memory = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(memory, background_picture);
                StretchBlt(dc, r.x, r.y, r.width, r.height, memory, 0, 0, picture.bmWidth, picture.bmHeight, SRCCOPY);
                // The memory DC gets its own bitmap back before it is deleted, so
                // background_picture is selected nowhere when WM_DESTROY deletes it.
                SelectObject(memory, old);
                DeleteDC(memory);
            }
            EndPaint(window, &paint);
            return 0;
        }
        case WM_CLOSE:
            // The window is not destroyed here, since it owns the open page; closing it only asks
            // for the end of the wizard.
            end_wizard();
            return 0;
        case WM_DESTROY:
            if (background_picture != nullptr) DeleteObject(background_picture);
            background_picture = nullptr;
            return 0;
        default:
            return default_window_procedure(window, message, wparam, lparam);
    }
}

void create_background() {
    if (background_window != nullptr) return;
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof window_class;
    // The picture is scaled to the client area, so a change of width or height must repaint all of
    // it, not only the uncovered strip.
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = background_procedure;
    window_class.hInstance = program_instance;
    window_class.hIcon = setup_icon;
    window_class.hIconSm = setup_icon;
    window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = BACKGROUND_CLASS;
    register_window_class(window_class);
    wchar_t title[128];
    load_text(STRING_TITLE, current_language, title, 128);
    background_window = create_window(BACKGROUND_CLASS, title, WS_OVERLAPPEDWINDOW,
                                      (GetSystemMetrics(SM_CXSCREEN) - 640) / 2,
                                      (GetSystemMetrics(SM_CYSCREEN) - 480) / 2, 640, 480, nullptr);
    ShowWindow(background_window, SW_SHOWMAXIMIZED);
    SetForegroundWindow(background_window);
}

// ---------------------------------------------------------------------------
// Pages.

INT_PTR CALLBACK page_procedure(HWND page, UINT message, WPARAM wparam, LPARAM lparam);

void create_page(int id) {
    // WM_INITDIALOG arrives inside this call, before current_page has its new value. init_page
    // therefore works with the page handle it is given and with install_page, which must be set
    // beforehand.
    current_page = create_dialog(id, background_window, page_procedure);
    if (current_page == nullptr) {
        end_wizard();
        return;
    }
    SetForegroundWindow(current_page);
    // Starts the copying after the page is up, because the thread and the bar need its window.
    if (id == PAGE_COPY) prepare_copy(current_page);
}

void close_current_page() {
    if (current_page != nullptr) DestroyWindow(current_page);
    current_page = nullptr;
}

void init_page(HWND page) {
    for (HWND child = GetWindow(page, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(child);
        // Controls without an id of their own, such as plain labels, have no string to load. For
        // the others the control id is also the string id.
        if (id == -1 || id == 0xFFFF) continue;
        wchar_t text[512];
        page_text(id, text, 512);
        set_window_text(child, text);
        LONG style = GetWindowLongA(child, GWL_STYLE);
        if ((style & 0x20009) == 0x20009 || (style & 3) == 3) SendMessageA(child, BM_SETCHECK, BST_CHECKED, 0);
    }
    wchar_t caption[256];
    load_text(install_page - 78, current_language, caption, 256);
    set_window_text(page, caption);
    SendMessageA(page, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(setup_icon));
    if (install_page == PAGE_LANGUAGE) {
        HWND list = GetDlgItem(page, 30);
        // The strings are added in the order of the language numbers, so the position in the list
        // is the language, both when it is selected here and when choose_language reads it back.
        for (int i = 0; i < 2; ++i) {
            wchar_t name[256];
            load_text(i, current_language, name, 256);
            send_text_message(list, CB_ADDSTRING, 0, name);
        }
        SendMessageA(list, CB_SETCURSEL, WPARAM(current_language), 0);
    }
    ShowWindow(page, SW_SHOW);
}

// The folder chosen in the shell's folder dialog, in UTF-8; false when none.
bool choose_folder(HWND page, char* out) {
    bool chosen = false;
    if (wide_calls()) {
        BROWSEINFOW info = {};
        info.hwndOwner = page;
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        LPITEMIDLIST items = SHBrowseForFolderW(&info);
        if (items == nullptr) return false;
        wchar_t folder[MAX_PATH];
        chosen = SHGetPathFromIDListW(items, folder) && to_utf8(folder, out, UTF8_PATH_CAPACITY);
        // The item list belongs to the caller once the dialog returns it, so it is freed whether
        // or not the conversion to a path worked.
        CoTaskMemFree(items);
    } else {
        BROWSEINFOA info = {};
        info.hwndOwner = page;
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        LPITEMIDLIST items = SHBrowseForFolderA(&info);
        if (items == nullptr) return false;
        char folder[MAX_PATH];
        wchar_t wide[MAX_PATH];
        // Goes from the system's code page to UTF-16 and from there to UTF-8, because there is no
        // direct conversion between the two byte encodings.
        chosen = SHGetPathFromIDListA(items, folder) && MultiByteToWideChar(CP_ACP, 0, folder, -1, wide, MAX_PATH) &&
                 to_utf8(wide, out, UTF8_PATH_CAPACITY);
        CoTaskMemFree(items);
    }
    return chosen;
}

void browse(HWND page) {
    char chosen[UTF8_PATH_CAPACITY], destination[UTF8_PATH_CAPACITY];
    wchar_t text[PATH_CAPACITY];
    // A cancelled dialog or a path that does not fit leaves the text of control 56 as it was.
    if (choose_folder(page, chosen) && browse_destination(chosen, destination, UTF8_PATH_CAPACITY) &&
        from_utf8(destination, text, PATH_CAPACITY)) {
        set_window_text(GetDlgItem(page, 56), text);
    }
}

void next_page() {
    // Must come before create_page, as init_page takes the caption from install_page.
    ++install_page;
    close_current_page();
    create_page(install_page);
}

void choose_language(HWND page) {
    LRESULT selected = SendDlgItemMessageA(page, 30, CB_GETCURSEL, 0, 0);
    // With nothing selected the list answers -1, and the current language stays.
    if (selected == 0 || selected == 1) current_language = int(selected);
    LCID locale = current_language == 0 ? 1049 : 1033;
    SetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, "1251");
#if defined(MOLVO_W95)
    SetThreadLocale(locale);
#else
    SetThreadUILanguage(LANGID(locale));
#endif
    // The language page goes before the background window appears, and the next page is then
    // created with that window as its owner. next_page closes once more, which does nothing with
    // current_page already null.
    close_current_page();
    create_background();
}

// id is the whole wparam, with the notification code in its upper half. A button click has code 0
// and matches; a change in the edit field has another code and falls through to default.
void command(HWND page, WPARAM id) {
    switch (id) {
        case 10:  // OK on the language page
            if (install_page != PAGE_LANGUAGE) return;
            choose_language(page);
            next_page();
            return;
        case 11:  // Next, and the copy thread's completion on page 103
            if (install_page == PAGE_TYPE) {
                full_install = IsDlgButtonChecked(page, 51) == BST_CHECKED;
                // Read more than fits, so that a longer text is refused below rather than cut.
                wchar_t text[4 * PATH_CAPACITY];
                char text8[4 * UTF8_PATH_CAPACITY];
                int length = window_text(GetDlgItem(page, 56), text, 4 * PATH_CAPACITY);
                // The limit keeps room for the backslash that install_folder adds and for the
                // terminator: with N characters of capacity, N - 2 is the longest text accepted.
                if (length >= int(PATH_CAPACITY) - 1 || !to_utf8(text, text8, sizeof text8) ||
                    !install_folder(text8, install_path, UTF8_PATH_CAPACITY)) {
                    install_path[0] = '\0';  // the copy then fails with the copy-error message
                }
            } else if (install_page == PAGE_COPY) {
                if (copy_thread == nullptr) return;
                // The thread must have ended before copy_failed is read and before the made files
                // and folders are touched.
                wait_for_copy_thread();
                if (copy_failed) {
                    // Undone before the message box opens, so the partial copy is already gone
                    // while the player reads the reason.
                    undo_copy();
                    show_copy_error();
                    end_wizard();
                    return;
                }
                write_uninstall_entry();
            } else if (install_page >= PAGE_DONE) {
                return;
            }
            next_page();
            return;
        case 12:  // Back
            // From the welcome page there is no way back to the language page, as the background
            // window and the locale are already set up.
            if (install_page <= PAGE_WELCOME) return;
            --install_page;
            close_current_page();
            create_page(install_page);
            return;
        case 13:  // Cancel
            end_wizard();
            return;
        case 14:  // Browse
            if (install_page == PAGE_TYPE) browse(page);
            return;
        case 15:  // Finish
            if (install_page != PAGE_DONE) return;
            if (IsDlgButtonChecked(page, 71) == BST_CHECKED) {
                char executable[UTF8_PATH_CAPACITY];
                if (path_join(executable, UTF8_PATH_CAPACITY, static_cast<const char*>(install_path),
                              INSTALLED_EXE_NAME)) {
                    // The program starts with the install folder as its working folder, as the
                    // desktop links do. When a path does not convert, the wizard ends without
                    // starting it.
                    WidePath file(executable), folder(install_path);
                    if (file.ok && folder.ok) shell_open(file.text, nullptr, folder.text, SW_SHOWNORMAL);
                }
            }
            end_wizard();
            return;
        default:
            return;
    }
}

INT_PTR CALLBACK page_procedure(HWND page, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            init_page(page);
            return TRUE;
        case WM_COMMAND:
            command(page, wparam);
            return TRUE;
        case WM_CLOSE:
            // Cleared before the window is destroyed, so that the message loop and
            // close_current_page never use a dead handle.
            if (page == current_page) current_page = nullptr;
            DestroyWindow(page);
            end_wizard();
            return TRUE;
        default:
            return FALSE;
    }
}

#if defined(MOLVO_W95)
// On 64-bit Windows the 64-bit installer beside this one takes over; when
// it cannot be started the player is told why.
bool hand_over_to_64_bit(bool run_flag) {
    if (windows_major() <= 5) return false;
    using NativeInfoFn = void(WINAPI*)(SYSTEM_INFO*);
    // Looked up at run time because old systems lack this function, and a direct import would keep
    // the program from loading there. Unlike GetSystemInfo, it tells a 32-bit program the real
    // processor.
    auto native_info = reinterpret_cast<NativeInfoFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "GetNativeSystemInfo")));
    if (native_info == nullptr) return false;
    SYSTEM_INFO info = {};
    native_info(&info);
    if (info.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_AMD64) return false;
    char setup[UTF8_PATH_CAPACITY];
    WidePath path(path_in(setup_folder, "Setup_x64.exe", setup) ? setup : "");
    DWORD error = ERROR_FILENAME_EXCED_RANGE;
    if (path.ok) {
        // Clears an older error, so that a failure which sets none is reported as a missing file
        // and not with an unrelated reason.
        SetLastError(0);
        if (shell_open(path.text, run_flag ? L"-run" : nullptr, nullptr, SW_SHOWNORMAL)) return true;
        error = GetLastError() != 0 ? GetLastError() : ERROR_FILE_NOT_FOUND;
    }
    wchar_t text[1024], reason[512];
    load_text(18, current_language, text, 512);
    reason[0] = L'\0';
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason, 512, nullptr);
    if (path_append(text, 1024, L"\n\n") && path_append(text, 1024, static_cast<const wchar_t*>(path.text)) &&
        path_append(text, 1024, L"\n")) {
        path_append(text, 1024, static_cast<const wchar_t*>(reason));
    }
    wchar_t caption[128];
    load_text(25, current_language, caption, 128);
    message_box(nullptr, text, caption, MB_ICONERROR);
    // True after a failure too: the message has been shown, and run_installer must not go on with
    // this installer.
    return true;
}
#endif

}  // namespace

void run_installer(bool run_flag) {
#if defined(MOLVO_W95)
    if (hand_over_to_64_bit(run_flag)) return;
#else
    (void)run_flag;
#endif
    // Needed on this thread for the shell links and the folder dialog; the matching CoUninitialize
    // comes last, after the copy thread has ended.
    CoInitialize(nullptr);
    InitCommonControls();
    setup_icon = LoadIconA(program_instance, MAKEINTRESOURCEA(ICON_SETUP));
    // Before version 5 the wizard starts at the welcome page. choose_language, which otherwise
    // makes the background window, does not run then, so it is made here.
    if (windows_major() < 5) {
        install_page = PAGE_WELCOME;
        create_background();
    }
    create_page(install_page);
    MSG message;
    while (!quit_requested && get_message(&message) > 0) {
        // is_dialog_message handles the keys of the page, such as Tab and Enter. A message it has
        // taken must not be dispatched a second time.
        if (current_page == nullptr || !is_dialog_message(current_page, &message)) {
            TranslateMessage(&message);
            dispatch_message(&message);
        }
    }
    // Read before the wait, which clears the handle. A copy that command has already finished or
    // undone left it null, so its files are not touched here.
    bool copy_started = copy_thread != nullptr;
    wait_for_copy_thread();
    // A copy cancelled half-way is taken away like a failed one: no entry names it.
    if (copy_started && !copy_completed) undo_copy();
    CoUninitialize();
}
