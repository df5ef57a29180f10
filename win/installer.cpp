// The installer wizard: five modeless dialog pages over a maximised
// background window, the copy thread, the uninstall registry entry and the
// two desktop shortcuts.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>

#include "core/host.h"
#include "win/install_rules.h"
#include "win/picture_geometry.h"
#include "win/text_resources.h"
#include "win/win_host.h"

namespace {

// One file to install. The source is opened relative to the current folder, while the destination
// is a bare name that copy_file joins to install_path and copy_main also shows in control 61.
struct InstallFile {
    const char* source;       // relative to the current folder
    const char* destination;  // in install_path
};
// The order matters: copy_count takes entries from the front, so a full install copies both and
// any other only the executable.
const InstallFile install_files[2] = {{SETUP_EXE_NAME, INSTALLED_EXE_NAME}, {"GAME1.WAD", "GAME1.WAD"}};

constexpr char BACKGROUND_CLASS[] = "MOLVO_SETUP";
// These are dialog resource ids and must stay consecutive: next_page and Back step by one, and
// init_page derives the caption's string id from them.
constexpr int PAGE_LANGUAGE = 100, PAGE_WELCOME = 101, PAGE_TYPE = 102, PAGE_COPY = 103, PAGE_DONE = 104;
constexpr int COPY_CHUNK = 65536;

// Set before create_page is called, because init_page reads it while the dialog is still being
// created.
int install_page = PAGE_LANGUAGE;
HWND current_page;
HWND background_window;
HICON setup_icon;
// Null while there is no thread to collect; wait_for_copy_thread closes the handle and resets it.
HANDLE copy_thread;
// Cleared before the thread starts and set by the thread; command() reads it only after waiting
// for the thread to end.
volatile LONG copy_failed;
int full_install;
int copy_count;
HWND copy_page;      // page 103, for the thread's messages
HWND progress_bar;   // control 62 of page 103
// An empty string marks a folder that was refused on page 102, and copy_file then fails.
char install_path[PATH_CAPACITY];
// Shared by every copy_file call, so only one copy may run at a time.
uint8_t copy_buffer[COPY_CHUNK];

// GetVersion keeps the major version in the lowest byte and the minor one in the byte above it:
// 5.1 gives 5.
int windows_major() { return LOBYTE(LOWORD(GetVersion())); }

// The common exit for Cancel, Finish, a closed window, a failed copy and a page that can't be
// created. Waiting for the copy thread is left to run_installer, after its message loop.
void end_wizard() { request_quit(); }

// The text of string id with "%P" replaced by the title (string 20).
void page_text(int id, char* out, size_t capacity) {
    char text[256];
    char title[128];
    load_text(id, current_language, text, sizeof text);
    load_text(STRING_TITLE, current_language, title, sizeof title);
    put_title(text, title, out, capacity);
}

// ---------------------------------------------------------------------------
// Copying.

bool copy_file(int entry, int64_t* running_total) {
    char destination[PATH_CAPACITY];
    if (install_path[0] == '\0' ||
        !path_join(destination, PATH_CAPACITY, static_cast<const char*>(install_path),
                   install_files[entry].destination)) {
        return false;  // a path that does not fit is refused, never cut
    }
    HANDLE source = CreateFileA(install_files[entry].source, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE) return false;
    // CREATE_ALWAYS empties an existing file, so a shorter new version leaves no old tail behind.
    HANDLE target = CreateFileA(destination, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        CloseHandle(source);
        return false;
    }
    LARGE_INTEGER size;
    // An unknown size becomes -1: the loop is skipped and the final test reports failure. An empty
    // source gives 0 and counts as copied.
    int64_t remaining = GetFileSizeEx(source, &size) ? size.QuadPart : -1;
    int32_t posted = 0;
    while (remaining > 0 && !quit_requested) {
        // A file of 150000 bytes goes in chunks of 65536, 65536 and 18928.
        DWORD chunk = DWORD(remaining < COPY_CHUNK ? remaining : COPY_CHUNK);
        DWORD got = 0, put = 0;
        // The chunk never exceeds what the size promised, so a short read is an error and not the
        // normal end of the file.
        if (!ReadFile(source, copy_buffer, chunk, &got, nullptr) || got != chunk) break;
        if (!WriteFile(target, copy_buffer, chunk, &put, nullptr) || put != chunk) break;
        // The running total spans all the files, so the bar does not start again with the second
        // one.
        int32_t position = progress_position(*running_total + chunk);
        // Only a changed position is posted, which keeps the page's queue short; posting also
        // spares this thread a wait for the window.
        if (position != posted) {
            PostMessageA(progress_bar, PBM_SETPOS, WPARAM(position), 0);
            posted = position;
        }
        *running_total += chunk;
        remaining -= chunk;
    }
    CloseHandle(source);
    CloseHandle(target);
    // Every early way out of the loop, a quit included, leaves bytes remaining and so returns
    // false.
    return remaining == 0;
}

// The thread reports through copy_failed and a posted command 11, not through its exit code. After
// a quit it posts nothing, since run_installer waits for the thread itself.
DWORD WINAPI copy_main(void*) {
    int64_t total = 0;
    for (int i = 0; i < copy_count; ++i) {
        if (quit_requested) return 0;
        SetDlgItemTextA(copy_page, 61, install_files[i].destination);
        if (!copy_file(i, &total)) {
            // Leaving the loop still reaches the post below, so failure and success arrive as the
            // same command and differ only in this flag.
            copy_failed = 1;
            break;
        }
    }
    if (!quit_requested) {
        // The page stays up a quarter of a second longer with its last progress before command 11
        // acts on it.
        Sleep(250);
        // This must be posted, not sent: the handler waits for this thread to end, and a sent
        // message would keep the thread waiting for the handler.
        PostMessageA(copy_page, WM_COMMAND, 11, 0);
    }
    return 0;
}

// The result is ignored because the call also fails for a folder that already exists. A folder
// that really is missing shows up when copy_file can't create its target.
void make_folder(const char* prefix, void*) { CreateDirectoryA(prefix, nullptr); }

// Everything the thread reads (the folders, copy_page, progress_bar, copy_count, the cleared
// copy_failed) must be in place before CreateThread, so the thread starts last.
void prepare_copy(HWND page) {
    for_each_folder_prefix(install_path, make_folder, nullptr);
    copy_page = page;
    progress_bar = GetDlgItem(page, 62);
    SendMessageA(progress_bar, PBM_SETPOS, 0, 0);
    copy_count = full_install ? 2 : 1;
    int64_t total = 0;
    for (int i = 0; i < copy_count; ++i) {
        HANDLE file = CreateFileA(install_files[i].source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        // A missing source merely adds nothing to the total here; copy_file reports it as the
        // failure.
        if (file == INVALID_HANDLE_VALUE) continue;
        LARGE_INTEGER size;
        if (GetFileSizeEx(file, &size)) total += size.QuadPart;
        CloseHandle(file);
    }
    // PBM_SETRANGE packs both limits into 16 bits each, too few for a byte total. progress_range
    // gives the scaled limit, and progress_position the positions that copy_file posts.
    SendMessageA(progress_bar, PBM_SETRANGE, 0, MAKELPARAM(0, progress_range(total)));
    copy_failed = 0;
    copy_thread = CreateThread(nullptr, 0, copy_main, nullptr, 0, nullptr);
    if (copy_thread == nullptr) {
        copy_failed = 1;
        PostMessageA(page, WM_COMMAND, 11, 0);
    }
}

// Waits for the copy thread while answering the messages it sends to the
// pages (it sets the text of control 61), so that neither waits for the other.
void wait_for_copy_thread() {
    // run_installer calls this unconditionally, also when no copy was started or it has already
    // been collected.
    if (copy_thread == nullptr) return;
    // Wakes for the end of the thread or for a sent message. Posted messages don't wake it and
    // stay queued for the main loop.
    while (MsgWaitForMultipleObjects(1, &copy_thread, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        MSG message;
        // The peek is made for its side effect: it delivers pending sent messages to their window
        // procedures. PM_NOREMOVE leaves the posted ones in the queue.
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    }
    CloseHandle(copy_thread);
    copy_thread = nullptr;
}

// ---------------------------------------------------------------------------
// Registry entry and shortcuts.

void set_string(HKEY key, const char* name, const char* value) {
    // The size of a REG_SZ value includes the terminating zero: "0.1" is stored as 4 bytes.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(std::strlen(value) + 1));
}

// The language picks both the title in the file name and the argument, 1 giving -en and 0 giving
// -ru. COM must be initialised on the calling thread, which run_installer does. A failure just
// leaves the shortcut out.
void create_shortcut(int language) {
    IShellLinkA* link = nullptr;
    IPersistFile* file = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))) ||
        link == nullptr) {
        return;
    }
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) || file == nullptr) {
        link->Release();
        return;
    }
    char target[PATH_CAPACITY];
    char desktop[PATH_CAPACITY];
    char name[PATH_CAPACITY];
    wchar_t wide_name[PATH_CAPACITY];
    if (path_join(target, PATH_CAPACITY, static_cast<const char*>(install_path), INSTALLED_EXE_NAME)) {
        link->SetWorkingDirectory(install_path);
        link->SetPath(target);
        link->SetIconLocation(target, 0);
        link->SetArguments(language == 1 ? "-en" : "-ru");
        // The name is built as desktop folder, backslash, title and .lnk. The chain stops at the
        // first part that does not fit, so nothing is saved under a cut name. IPersistFile takes
        // wide names, hence the conversion at the end.
        if (get_desktop_folder(desktop) && path_join(name, PATH_CAPACITY, static_cast<const char*>(desktop), "\\") &&
            path_append(name, PATH_CAPACITY, game_titles[language]) && path_append(name, PATH_CAPACITY, ".lnk") &&
            MultiByteToWideChar(CP_ACP, 0, name, -1, wide_name, PATH_CAPACITY) != 0) {
            file->Save(wide_name, TRUE);
        }
    }
    file->Release();
    link->Release();
}

// Called after a successful copy. Returns 0 if either key can't be created, and in that case no
// shortcuts are made either.
int write_uninstall_entry() {
    HKEY parent, key;
    // Created when missing: a user's own Uninstall key need not exist yet.
    if (RegCreateKeyExA(uninstall_root(), "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_CREATE_SUB_KEY, nullptr, &parent, nullptr) != ERROR_SUCCESS) {
        return 0;
    }
    LONG created = RegCreateKeyExA(parent, "Molvo", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                   &key, nullptr);
    // Closed before the result is tested, so that both outcomes release it.
    RegCloseKey(parent);
    if (created != ERROR_SUCCESS) return 0;
    // Both languages get a shortcut, whichever one the wizard runs in.
    create_shortcut(0);
    create_shortcut(1);

    char title[128];
    char executable[PATH_CAPACITY];
    // The command adds 10 characters to the path, one opening quote and nine for the closing quote
    // and switch, so 16 extra bytes hold it even for the longest path.
    char uninstall[PATH_CAPACITY + 16];
    load_text(STRING_TITLE, current_language, title, sizeof title);
    path_join(executable, PATH_CAPACITY, static_cast<const char*>(install_path), INSTALLED_EXE_NAME);
    // The quotes keep a path with spaces together as one program name when the command is run.
    path_join(uninstall, sizeof uninstall, "\"", static_cast<const char*>(executable));
    path_append(uninstall, sizeof uninstall, "\" -uninst");
    DWORD language = DWORD(current_language);
    set_string(key, "DisplayName", title);
    set_string(key, "DisplayIcon", executable);
    set_string(key, "UninstallString", uninstall);
    set_string(key, "Publisher", "Orvelle Works");
    set_string(key, "DisplayVersion", "0.1");
    set_string(key, "InstallLocation", install_path);
    set_string(key, "BaseLocation", setup_folder);
    RegSetValueExA(key, "Language", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&language), sizeof language);
    RegFlushKey(key);
    RegCloseKey(key);
    return 1;
}

// ---------------------------------------------------------------------------
// Background window.

HBITMAP background_picture;

// The window owns background_picture from WM_CREATE to WM_DESTROY. If the bitmap can't be loaded,
// painting skips it and the black class brush remains.
LRESULT CALLBACK background_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE:
            background_picture = static_cast<HBITMAP>(
                LoadImageA(nullptr, "IMG\\WIN.BMP", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            BITMAP picture;
            if (background_picture != nullptr && GetObjectA(background_picture, sizeof picture, &picture)) {
                RECT client;
                GetClientRect(window, &client);
                // A 640x480 picture on a 1920x1080 client is drawn as 1920x1440 at y = -180,
                // losing 180 rows at the top and at the bottom.
                CoverRect r = cover_rect(picture.bmWidth, picture.bmHeight, client.right, client.bottom);
                HDC memory = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(memory, background_picture);
                StretchBlt(dc, r.x, r.y, r.width, r.height, memory, 0, 0, picture.bmWidth, picture.bmHeight, SRCCOPY);
                // The picture must be out of the memory DC before WM_DESTROY deletes it, because a
                // bitmap still selected into a DC can't be deleted.
                SelectObject(memory, old);
                DeleteDC(memory);
            }
            EndPaint(window, &paint);
            return 0;
        }
        case WM_CLOSE:
            // The message is not passed to DefWindowProcA, which would destroy the window at once.
            end_wizard();
            return 0;
        case WM_DESTROY:
            if (background_picture != nullptr) DeleteObject(background_picture);
            background_picture = nullptr;
            return 0;
        default:
            return DefWindowProcA(window, message, wparam, lparam);
    }
}

// Does nothing once the window exists. The title is loaded here, so current_language must be
// settled first.
void create_background() {
    if (background_window != nullptr) return;
    WNDCLASSEXA window_class = {};
    window_class.cbSize = sizeof window_class;
    // The picture's scale depends on the client size, so a resize must repaint the whole area and
    // not just the uncovered part.
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = background_procedure;
    window_class.hInstance = program_instance;
    window_class.hIcon = setup_icon;
    window_class.hIconSm = setup_icon;
    window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = BACKGROUND_CLASS;
    RegisterClassExA(&window_class);
    char title[128];
    load_text(STRING_TITLE, current_language, title, sizeof title);
    // The centred 640x480 rectangle is the restored size; the window is first shown maximised.
    background_window = CreateWindowExA(0, BACKGROUND_CLASS, title, WS_OVERLAPPEDWINDOW,
                                        (GetSystemMetrics(SM_CXSCREEN) - 640) / 2,
                                        (GetSystemMetrics(SM_CYSCREEN) - 480) / 2, 640, 480, nullptr, nullptr,
                                        program_instance, nullptr);
    ShowWindow(background_window, SW_SHOWMAXIMIZED);
    SetForegroundWindow(background_window);
}

// ---------------------------------------------------------------------------
// Pages.

INT_PTR CALLBACK page_procedure(HWND page, UINT message, WPARAM wparam, LPARAM lparam);

// CreateDialogParamA runs WM_INITDIALOG before it returns, so current_page is not yet set inside
// init_page, which works from its argument and install_page. The copy is prepared only afterwards,
// when the controls exist.
void create_page(int id) {
    current_page = CreateDialogParamA(program_instance, MAKEINTRESOURCEA(id), background_window, page_procedure, 0);
    if (current_page == nullptr) {
        end_wizard();
        return;
    }
    SetForegroundWindow(current_page);
    if (id == PAGE_COPY) prepare_copy(current_page);
}

// Callers must read what they need from the page's controls before this. The null tells the
// message loop that there is no dialog to offer messages to.
void close_current_page() {
    if (current_page != nullptr) DestroyWindow(current_page);
    current_page = nullptr;
}

// Control ids double as string ids: each child gets the text of the string with its own number,
// with %P replaced by the title.
void init_page(HWND page) {
    for (HWND child = GetWindow(page, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(child);
        // Both forms of -1 are tested, the full integer and its 16-bit value; such controls have
        // no string and keep the text of the dialog template.
        if (id == -1 || id == 0xFFFF) continue;
        char text[256];
        page_text(id, text, sizeof text);
        SetWindowTextA(child, text);
        LONG style = GetWindowLongA(child, GWL_STYLE);
        // The first test needs all the bits of 0x20009, the second both of the lowest two. 0x20009
        // itself fails the second, its lowest two bits being 01. Controls that match either start
        // checked.
        if ((style & 0x20009) == 0x20009 || (style & 3) == 3) SendMessageA(child, BM_SETCHECK, BST_CHECKED, 0);
    }
    char caption[256];
    // Pages 100 to 104 take their captions from strings 22 to 26.
    load_text(install_page - 78, current_language, caption, sizeof caption);
    SetWindowTextA(page, caption);
    SendMessageA(page, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(setup_icon));
    if (install_page == PAGE_LANGUAGE) {
        HWND list = GetDlgItem(page, 30);
        // The entries go in as strings 0 and 1, so an entry's index is the language number that
        // choose_language reads back.
        for (int i = 0; i < 2; ++i) {
            char name[256];
            load_text(i, current_language, name, sizeof name);
            SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        }
        SendMessageA(list, CB_SETCURSEL, WPARAM(current_language), 0);
    }
    ShowWindow(page, SW_SHOW);
}

// The folder field changes only when a folder was picked and browse_destination accepted it;
// cancelling leaves the typed text alone.
void browse(HWND page) {
    BROWSEINFOA info = {};
    info.hwndOwner = page;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST items = SHBrowseForFolderA(&info);
    if (items == nullptr) return;
    // SHGetPathFromIDListA is given no size and expects room for MAX_PATH characters.
    char chosen[MAX_PATH];
    char destination[PATH_CAPACITY];
    if (SHGetPathFromIDListA(items, chosen) && browse_destination(chosen, destination, PATH_CAPACITY)) {
        SetDlgItemTextA(page, 56, destination);
    }
    // The shell hands the item list over to the caller, so it is freed even when its path was not
    // used.
    CoTaskMemFree(items);
}

// Callers must rule out PAGE_DONE, as no page follows it.
void next_page() {
    ++install_page;
    close_current_page();
    create_page(install_page);
}

void choose_language(HWND page) {
    LRESULT selected = SendDlgItemMessageA(page, 30, CB_GETCURSEL, 0, 0);
    // Without a selection the list returns -1, and the current language stays.
    if (selected == 0 || selected == 1) current_language = int(selected);
    LCID locale = current_language == 0 ? 1049 : 1033;
    SetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, "1251");
#if defined(MOLVO_W95)
    SetThreadLocale(locale);
#else
    SetThreadUILanguage(LANGID(locale));
#endif
    close_current_page();
    // Comes after the language is set, for the window's title, and before next_page, whose dialog
    // is created with this window as its owner.
    create_background();
}

// The whole WPARAM is compared. A button click has notification code 0 in the high word and
// arrives as the bare id, while other notifications carry a nonzero code and fall through to
// default.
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
                char text[4 * PATH_CAPACITY];
                int length = GetDlgItemTextA(page, 56, text, sizeof text);
                // The returned length leaves out the terminating zero, so a full buffer gives its
                // size minus one; such a text may have been cut and is refused.
                if (length >= int(sizeof text) - 1 || !install_folder(text, install_path, PATH_CAPACITY)) {
                    install_path[0] = '\0';  // the copy then fails with the copy-error message
                }
            } else if (install_page == PAGE_COPY) {
                if (copy_thread == nullptr) return;
                // The completion command is posted just before the thread returns, so this wait is
                // normally short. After it copy_failed is final.
                wait_for_copy_thread();
                if (copy_failed) {
                    char text[256];
                    load_text(16, current_language, text, sizeof text);
                    MessageBoxA(background_window, text, nullptr, MB_ICONERROR);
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
            // Back stops at the welcome page, so the language page does not return once it has
            // been left.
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
                char executable[PATH_CAPACITY];
                if (path_join(executable, PATH_CAPACITY, static_cast<const char*>(install_path), INSTALLED_EXE_NAME)) {
                    // The install folder is also the working folder, as in the shortcuts.
                    ShellExecuteA(nullptr, "open", executable, nullptr, install_path, SW_SHOWNORMAL);
                }
            }
            end_wizard();
            return;
        default:
            return;
    }
}

// TRUE marks a message as handled and FALSE leaves it to the dialog manager. For WM_INITDIALOG,
// TRUE also lets the system set the initial focus.
INT_PTR CALLBACK page_procedure(HWND page, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            init_page(page);
            return TRUE;
        case WM_COMMAND:
            command(page, wparam);
            return TRUE;
        case WM_CLOSE:
            // Cleared first, so that the message loop does not go on using the handle of a
            // destroyed dialog.
            if (page == current_page) current_page = nullptr;
            DestroyWindow(page);
            end_wizard();
            return TRUE;
        default:
            return FALSE;
    }
}

#if defined(MOLVO_W95)
// On 64-bit Windows the 64-bit installer takes over.
bool hand_over_to_64_bit(bool run_flag) {
    // Version 5 and older carry on with this installer, whatever the processor.
    if (windows_major() <= 5) return false;
    using NativeInfoFn = void(WINAPI*)(SYSTEM_INFO*);
    // Looked up at run time because older versions of kernel32 lack the function, and a direct
    // import would keep the program from starting there.
    auto native_info = reinterpret_cast<NativeInfoFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "GetNativeSystemInfo")));
    if (native_info == nullptr) return false;
    SYSTEM_INFO info = {};
    // A 32-bit process on 64-bit Windows is shown an emulated processor by GetSystemInfo; this
    // call reports the real one.
    native_info(&info);
    if (info.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_AMD64) return false;
    ShellExecuteA(nullptr, "open", "Setup_x64.exe", run_flag ? "-run" : nullptr, nullptr, SW_SHOWNORMAL);
    return true;
}
#endif

}  // namespace

// Creates the first page and then only pumps messages: command() moves from page to page until a
// quit is requested.
void run_installer(const char*, bool run_flag) {
#if defined(MOLVO_W95)
    if (hand_over_to_64_bit(run_flag)) return;
#else
    (void)run_flag;
#endif
    // The shortcuts and the folder dialog need COM on this thread, so it stays initialised until
    // the loop and the wait are over.
    CoInitialize(nullptr);
    InitCommonControls();
    setup_icon = LoadIconA(program_instance, MAKEINTRESOURCEA(ICON_SETUP));
    // Below version 5 the language page is skipped. choose_language then never runs, so the
    // background must be created here.
    if (windows_major() < 5) {
        install_page = PAGE_WELCOME;
        create_background();
    }
    create_page(install_page);
    MSG message;
    // The comparison with 0 ends the loop on WM_QUIT and also on -1, an error. IsDialogMessageA
    // gives the modeless page its Tab, Enter and Escape keys.
    while (!quit_requested && GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (current_page == nullptr || !IsDialogMessageA(current_page, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    // The thread may still be copying or setting the page's text. It notices quit_requested before
    // its next chunk, and must have ended before the program goes on to shut down.
    wait_for_copy_thread();
    CoUninitialize();
}
