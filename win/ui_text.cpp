/*
 * Gives the rest of the program one UTF-16 interface to Windows calls that exist in a wide and an
 * ANSI form. wide_calls picks the form; on the ANSI side text passes through a Narrow buffer on
 * the stack, in code page 1251 for displayed text and in the system's ANSI code page for paths and
 * class names. Windows, messages and dialogs must go through the same choice from registration to
 * dispatch, so these wrappers belong together. Conversions that fail mostly leave an empty string,
 * which the file functions treat as a refusal.
 */
#include "win/ui_text.h"

#include <shellapi.h>

#include <cstring>

#include "win/bounded_path.h"

namespace {

constexpr UINT TEXT_CODE_PAGE = 1251;  // the program's Russian texts on Windows 9x
constexpr int NARROW_CAPACITY = 2048;

// UTF-16 as bytes for an ANSI call in code_page; "" when it does not fit.
struct Narrow {
    char text[NARROW_CAPACITY];
    // A null pointer also becomes "", so calls that distinguish null from empty need or_null.
    Narrow(const wchar_t* wide, UINT code_page) {
        text[0] = '\0';
        if (wide != nullptr &&
            WideCharToMultiByte(code_page, 0, wide, -1, text, NARROW_CAPACITY, nullptr, nullptr) == 0) {
            // A failed conversion may have filled part of the buffer, and a cut path could name
            // another file.
            text[0] = '\0';
        }
    }
};

// Passes null on as null, for parameters where it means "none" rather than an empty text.
const char* or_null(const wchar_t* wide, const Narrow& narrow) { return wide != nullptr ? narrow.text : nullptr; }

}  // namespace

bool wide_calls() {
#if defined(MOLVO_W95)
    // The top bit of GetVersion is set on Windows 9x and clear on the NT line. The answer is
    // worked out once and kept.
    static const bool nt = (GetVersion() & 0x80000000u) == 0;
    return nt;
#else
    return true;
#endif
}

void text_from_1251(const char* text, wchar_t* out, size_t capacity) {
    if (capacity == 0) return;
    // Length -1 converts the terminator too, so 0 means that the text and its terminator did not
    // both fit.
    int n = MultiByteToWideChar(TEXT_CODE_PAGE, 0, text, -1, out, int(capacity));
    if (n == 0) {
        // Cut to what fits: the first capacity - 1 bytes are whole characters in a single-byte code page.
        n = MultiByteToWideChar(TEXT_CODE_PAGE, 0, text, int(capacity - 1), out, int(capacity - 1));
        // With capacity 4, "abcdef" becomes "abc" and the zero goes to out[3]. With capacity 1 the
        // second call gets no bytes and returns 0, leaving just the terminator.
        out[n > 0 ? n : 0] = L'\0';
    }
}

void title_file_name(const char* title, wchar_t* out, size_t capacity) {
    // A capacity of 0 also goes this way, because text_from_1251 then returns without writing,
    // while the code below may write out[0].
    if (wide_calls() || capacity == 0) {
        text_from_1251(title, out, capacity);
        return;
    }
    // Reading the bytes as ANSI lets open_file turn them back through the same code page on its
    // way to CreateFileA.
    if (MultiByteToWideChar(CP_ACP, 0, title, -1, out, int(capacity)) == 0) out[0] = L'\0';
}

bool to_utf8(const wchar_t* text, char* out, size_t capacity) {
    if (capacity == 0) return false;
    // Unlike text_from_1251 nothing is cut: the whole text with its terminator fits, or the result
    // is "" and false.
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, int(capacity), nullptr, nullptr) != 0) return true;
    out[0] = '\0';
    return false;
}

bool from_utf8(const char* text, wchar_t* out, size_t capacity) {
    if (capacity == 0) return false;
    // The flag makes malformed UTF-8 fail instead of being converted with replacements.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, int(capacity)) != 0) return true;
    out[0] = L'\0';
    return false;
}

// The narrow form depends on the system: UTF-8 where wide calls work, ANSI otherwise.
// open_game_file makes the same choice when it reads the path back.
bool to_game_path(const wchar_t* path, char* out, size_t capacity) {
    if (wide_calls()) return to_utf8(path, out, capacity);
    if (capacity == 0) return false;
    if (WideCharToMultiByte(CP_ACP, 0, path, -1, out, int(capacity), nullptr, nullptr) != 0) return true;
    out[0] = '\0';
    return false;
}

ATOM register_window_class(const WNDCLASSEXW& window_class) {
    if (wide_calls()) return RegisterClassExW(&window_class);
    // create_window converts the class name with the same code page; the two must agree or the
    // class is not found.
    Narrow name(window_class.lpszClassName, CP_ACP);
    // Fields not copied below, such as lpszMenuName and cbWndExtra, stay zero on this path.
    WNDCLASSEXA narrow = {};
    narrow.cbSize = sizeof narrow;
    narrow.style = window_class.style;
    narrow.lpfnWndProc = window_class.lpfnWndProc;
    narrow.hInstance = window_class.hInstance;
    narrow.hIcon = window_class.hIcon;
    narrow.hIconSm = window_class.hIconSm;
    narrow.hCursor = window_class.hCursor;
    narrow.hbrBackground = window_class.hbrBackground;
    narrow.lpszClassName = name.text;
    return RegisterClassExA(&narrow);
}

HWND create_window(const wchar_t* class_name, const wchar_t* title, DWORD style, int x, int y, int width,
                   int height, HWND parent) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (wide_calls()) {
        return CreateWindowExW(0, class_name, title, style, x, y, width, height, parent, nullptr, instance, nullptr);
    }
    Narrow name(class_name, CP_ACP), caption(title, TEXT_CODE_PAGE);
    return CreateWindowExA(0, name.text, or_null(title, caption), style, x, y, width, height, parent, nullptr,
                           instance, nullptr);
}

// Has to match the form the class was registered in, since the two procedures read text parameters
// differently.
LRESULT default_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return wide_calls() ? DefWindowProcW(window, message, wparam, lparam)
                        : DefWindowProcA(window, message, wparam, lparam);
}

HWND create_dialog(int resource, HWND parent, DLGPROC procedure) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    return wide_calls() ? CreateDialogParamW(instance, MAKEINTRESOURCEW(resource), parent, procedure, 0)
                        : CreateDialogParamA(instance, MAKEINTRESOURCEA(resource), parent, procedure, 0);
}

void set_window_text(HWND window, const wchar_t* text) {
    if (wide_calls()) {
        SetWindowTextW(window, text);
    } else {
        Narrow narrow(text, TEXT_CODE_PAGE);
        SetWindowTextA(window, narrow.text);
    }
}

int window_text(HWND window, wchar_t* out, int capacity) {
    if (capacity <= 0) return 0;
    out[0] = L'\0';
    if (wide_calls()) return GetWindowTextW(window, out, capacity);
    char narrow[NARROW_CAPACITY];
    if (GetWindowTextA(window, narrow, NARROW_CAPACITY) <= 0) return 0;
    // Text too long for out yields "" and 0 here, whereas GetWindowTextW above cuts it to fit.
    int n = MultiByteToWideChar(CP_ACP, 0, narrow, -1, out, capacity);
    if (n == 0) out[0] = L'\0';
    // n counts the terminator: "abc" converts to 4 characters and 3 is returned.
    return n > 0 ? n - 1 : 0;
}

int message_box(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags) {
    if (wide_calls()) return MessageBoxW(owner, text, caption, flags);
    Narrow narrow_text(text, TEXT_CODE_PAGE), narrow_caption(caption, TEXT_CODE_PAGE);
    return MessageBoxA(owner, narrow_text.text, or_null(caption, narrow_caption), flags);
}

LRESULT send_text_message(HWND window, UINT message, WPARAM wparam, const wchar_t* text) {
    if (wide_calls()) return SendMessageW(window, message, wparam, reinterpret_cast<LPARAM>(text));
    Narrow narrow(text, TEXT_CODE_PAGE);
    // The buffer lives on this stack frame, which is enough because SendMessage returns only after
    // the message is handled. A posted message could not use it.
    return SendMessageA(window, message, wparam, reinterpret_cast<LPARAM>(narrow.text));
}

BOOL peek_message(MSG* message, UINT remove) {
    return wide_calls() ? PeekMessageW(message, nullptr, 0, 0, remove) : PeekMessageA(message, nullptr, 0, 0, remove);
}

BOOL get_message(MSG* message) {
    return wide_calls() ? GetMessageW(message, nullptr, 0, 0) : GetMessageA(message, nullptr, 0, 0);
}

BOOL is_dialog_message(HWND dialog, MSG* message) {
    return wide_calls() ? IsDialogMessageW(dialog, message) : IsDialogMessageA(dialog, message);
}

LRESULT dispatch_message(const MSG* message) {
    return wide_calls() ? DispatchMessageW(message) : DispatchMessageA(message);
}

HANDLE open_file(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    if (wide_calls()) return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    Narrow narrow(path, CP_ACP);
    // An empty path, or one that does not fit the buffer, is refused before the system sees it.
    if (narrow.text[0] == '\0') return INVALID_HANDLE_VALUE;
    return CreateFileA(narrow.text, access, share, nullptr, disposition, flags, nullptr);
}

BOOL make_folder(const wchar_t* path) {
    if (wide_calls()) return CreateDirectoryW(path, nullptr);
    Narrow narrow(path, CP_ACP);
    return narrow.text[0] != '\0' && CreateDirectoryA(narrow.text, nullptr);
}

BOOL remove_folder(const wchar_t* path) {
    if (wide_calls()) return RemoveDirectoryW(path);
    Narrow narrow(path, CP_ACP);
    return narrow.text[0] != '\0' && RemoveDirectoryA(narrow.text);
}

BOOL delete_file(const wchar_t* path) {
    if (wide_calls()) return DeleteFileW(path);
    Narrow narrow(path, CP_ACP);
    return narrow.text[0] != '\0' && DeleteFileA(narrow.text);
}

DWORD file_attributes(const wchar_t* path) {
    if (wide_calls()) return GetFileAttributesW(path);
    Narrow narrow(path, CP_ACP);
    // Reports a path that could not be converted just like a file that does not exist.
    return narrow.text[0] != '\0' ? GetFileAttributesA(narrow.text) : INVALID_FILE_ATTRIBUTES;
}

DWORD module_path(wchar_t* out, DWORD capacity) {
    if (capacity == 0) return 0;
    out[0] = L'\0';
    if (wide_calls()) {
        DWORD n = GetModuleFileNameW(nullptr, out, capacity);
        if (n == 0 || n >= capacity) out[0] = L'\0';
        // A path that is too long makes the call return the capacity itself; that counts as
        // failure, so no cut path is handed out.
        return n < capacity ? n : 0;
    }
    char narrow[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, narrow, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || MultiByteToWideChar(CP_ACP, 0, narrow, -1, out, int(capacity)) == 0) {
        out[0] = L'\0';
        return 0;
    }
    // Measured again in UTF-16 characters, because n counts bytes, and the two differ in a
    // multi-byte code page.
    return DWORD(path_length(out));
}

bool shell_open(const wchar_t* file, const wchar_t* parameters, const wchar_t* folder, int show) {
    INT_PTR result;
    if (wide_calls()) {
        result = INT_PTR(ShellExecuteW(nullptr, L"open", file, parameters, folder, show));
    } else {
        Narrow narrow_file(file, CP_ACP), narrow_parameters(parameters, CP_ACP), narrow_folder(folder, CP_ACP);
        result = INT_PTR(ShellExecuteA(nullptr, "open", narrow_file.text, or_null(parameters, narrow_parameters),
                                       or_null(folder, narrow_folder), show));
    }
    // ShellExecute reports success with a value above 32; lower values are error codes.
    return result > 32;
}

HANDLE open_game_file(const char* path, DWORD flags) {
    // The bytes are already in the ANSI code page here, so they go to the system unconverted.
    if (!wide_calls()) return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
    wchar_t wide[PATH_CAPACITY];
    if (!from_utf8(path, wide, PATH_CAPACITY)) return INVALID_HANDLE_VALUE;
    return CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
}

LONG set_registry_string(HKEY key, const char* name, const wchar_t* value, bool display_text) {
    if (wide_calls()) {
        wchar_t wide_name[64];
        if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide_name, 64) == 0) return ERROR_INVALID_PARAMETER;
        // The size is in bytes and includes the terminator: "ab" is stored as 6 bytes here and as
        // 3 in the ANSI branch.
        return RegSetValueExW(key, wide_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                              DWORD((path_length(value) + 1) * sizeof(wchar_t)));
    }
    // display_text matters only on this branch; the wide call needs no code page for the value.
    Narrow narrow(value, display_text ? TEXT_CODE_PAGE : CP_ACP);
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(narrow.text),
                          DWORD(std::strlen(narrow.text) + 1));
}

bool query_registry_string(HKEY key, const char* name, wchar_t* out, DWORD capacity) {
    if (capacity == 0) return false;
    out[0] = L'\0';
    DWORD type = 0;
    if (wide_calls()) {
        wchar_t wide_name[64];
        DWORD size = capacity * sizeof(wchar_t);
        // The registry does not guarantee a terminated string, so the size must be whole
        // characters and the last one zero. For "ab" size is 6 and out[2] is checked.
        if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide_name, 64) == 0 ||
            RegQueryValueExW(key, wide_name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) != ERROR_SUCCESS ||
            type != REG_SZ || size < sizeof(wchar_t) || size % sizeof(wchar_t) != 0 ||
            out[size / sizeof(wchar_t) - 1] != L'\0') {
            out[0] = L'\0';
            return false;
        }
        return true;
    }
    char narrow[MAX_PATH + 1];
    DWORD size = MAX_PATH;
    // A value of more than MAX_PATH bytes fails the query rather than being cut.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(narrow), &size) != ERROR_SUCCESS ||
        type != REG_SZ || size == 0 || narrow[size - 1] != '\0' ||
        MultiByteToWideChar(CP_ACP, 0, narrow, -1, out, int(capacity)) == 0) {
        // A refused value may already have been written to out, so it is cleared again.
        out[0] = L'\0';
        return false;
    }
    return true;
}
