// Texts and paths handed to Windows. The program keeps them in UTF-16 and
// uses the wide calls, so that Russian texts and Cyrillic folders come out
// right whatever the system's ANSI code page is: always in the 64-bit
// build, and in the 32-bit build on Windows NT. Windows 9x has no wide
// calls; there the texts go to the ANSI calls in Windows-1251 and the
// paths in the system's code page, as that system expects.
#pragma once

#include <windows.h>

#include <cstddef>

// Whether the wide calls are used.
bool wide_calls();

// Windows-1251 text (the program's own Russian texts) as UTF-16. Always
// terminated; cut to capacity characters.
void text_from_1251(const char* text, wchar_t* out, size_t capacity);

// A title (in Windows-1251) as the name of a file, in UTF-16. On Windows 9x
// the ANSI calls reach the file only by the title's bytes read in the
// system's code page, so there the name is made from those.
void title_file_name(const char* title, wchar_t* out, size_t capacity);

// UTF-16 as UTF-8 and back (paths handed to and from the game core, which
// keeps them in char buffers). false (out "") when it does not fit.
bool to_utf8(const wchar_t* text, char* out, size_t capacity);
bool from_utf8(const char* text, wchar_t* out, size_t capacity);

// Paths are kept in UTF-8 between the calls (the folder rules and the game
// core work on char text); this is one as UTF-16 for a call, "" (ok false)
// when it is no UTF-8 or does not fit 260 characters.
struct WidePath {
    wchar_t text[260];
    bool ok;
    explicit WidePath(const char* utf8) : ok(from_utf8(utf8, text, 260)) {}
};

// A UTF-16 path for the game core's char paths: UTF-8 where the wide calls
// are used, the system's code page on Windows 9x. false (out "") when it
// does not fit.
bool to_game_path(const wchar_t* path, char* out, size_t capacity);

// Windows.
ATOM register_window_class(const WNDCLASSEXW& window_class);
HWND create_window(const wchar_t* class_name, const wchar_t* title, DWORD style, int x, int y, int width,
                   int height, HWND parent);
LRESULT default_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
HWND create_dialog(int resource, HWND parent, DLGPROC procedure);
void set_window_text(HWND window, const wchar_t* text);
// The window's text; "" when there is none. Returns its length.
int window_text(HWND window, wchar_t* out, int capacity);
int message_box(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags);
LRESULT send_text_message(HWND window, UINT message, WPARAM wparam, const wchar_t* text);

// Messages.
BOOL peek_message(MSG* message, UINT remove);
BOOL get_message(MSG* message);
BOOL is_dialog_message(HWND dialog, MSG* message);
LRESULT dispatch_message(const MSG* message);

// Files and folders by UTF-16 path.
HANDLE open_file(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
BOOL make_folder(const wchar_t* path);
BOOL remove_folder(const wchar_t* path);
BOOL delete_file(const wchar_t* path);
DWORD file_attributes(const wchar_t* path);  // INVALID_FILE_ATTRIBUTES when there is nothing
// The module's own path; 0 when it does not fit.
DWORD module_path(wchar_t* out, DWORD capacity);
// ShellExecute "open"; true when it started (a result above 32).
bool shell_open(const wchar_t* file, const wchar_t* parameters, const wchar_t* folder, int show);
// A path the game core composed (UTF-8 where the wide calls are used, the
// system's code page on Windows 9x), opened for reading.
HANDLE open_game_file(const char* path, DWORD flags);

// Registry strings (REG_SZ, the stored length with the terminating zero).
// A text value (display_text) goes to Windows 9x in Windows-1251, a path in
// the system's code page.
LONG set_registry_string(HKEY key, const char* name, const wchar_t* value, bool display_text);
// A zero-terminated REG_SZ value of fewer than capacity characters, or false (out "").
bool query_registry_string(HKEY key, const char* name, wchar_t* out, DWORD capacity);
