// A small Windows helper for the tests under Wine, run inside the same
// Wine prefix as the program under test. CLASS names a top-level window
// class ("#32770" for dialogs, "-" for any), optionally with "=TITLE" for
// its exact title ("#32770=Setup Type"), "/TEXT" for a child window with
// that exact text ("#32770/OK"), "^TEXT" for a child window whose text
// begins with TEXT, or "@ID" for a child window with that control
// identifier ("#32770@56"); the first visible one counts. Texts on the
// command line and in the output are UTF-8.
//   test_driver find CLASS             exit 0 when such a window is there
//   test_driver wait CLASS SECS        exit 0 once such a window is there
//   test_driver wait-gone CLASS SECS   exit 0 once none is left
//   test_driver close CLASS            posts WM_CLOSE
//   test_driver minimize CLASS         minimises it (restore: restores it)
//   test_driver iconic CLASS           prints 1 when it is minimised, else 0
//   test_driver foreground CLASS       exit 0 when it is the foreground window
//   test_driver command CLASS ID       posts WM_COMMAND ID (a button of a dialog)
//   test_driver click CLASS ID         clicks control ID of the dialog (BM_CLICK)
//   test_driver settext CLASS ID TEXT  sets the text of control ID
//   test_driver select CLASS ID INDEX  selects item INDEX of the drop-down list ID
//   test_driver checked CLASS ID       prints 1 when control ID is checked, else 0
//   test_driver texts CLASS            prints the text of every child window, one a line
//   test_driver text CLASS [ID]        prints the text of the window or of control ID
//   test_driver list -                 prints class and title of every visible top-level window
//   test_driver rect CLASS             prints "left top right bottom zoomed" of the window
//   test_driver client CLASS           prints "left top right bottom" of its client area on the screen
//   test_driver clickmove CLASS X Y X2 Y2
//                                      posts a left click at screen point X Y and at once moves
//                                      the pointer to X2 Y2, before the program's next poll
//   test_driver acp -                  prints the ANSI code page
//   test_driver regvalue ROOT KEY NAME prints a registry value (text in UTF-8, a number as 0x..);
//                                      ROOT is HKCU, HKLM or HKLM32 (the 32-bit programs' view)
// Exit code 0 on success, 1 when the window is not there, 2 on a bad command line.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Search {
    char window_class[256];
    const char* title;       // nullptr: any
    const char* child_text;  // nullptr: any
    bool child_prefix;       // child_text need only begin the child's text
    int child_id;            // 0: any
    HWND found;
};

// The window's text in UTF-8.
void window_text(HWND window, char* out, int capacity) {
    wchar_t text[1024];
    GetWindowTextW(window, text, 1024);
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, capacity, nullptr, nullptr) == 0) out[0] = '\0';
}

BOOL CALLBACK visit_child(HWND window, LPARAM context) {
    auto search = reinterpret_cast<Search*>(context);
    char text[4096];
    window_text(window, text, sizeof text);
    size_t length = search->child_prefix ? std::strlen(search->child_text) : sizeof text;
    if (std::strncmp(text, search->child_text, length) != 0) return TRUE;
    search->child_text = nullptr;  // found
    return FALSE;
}

BOOL CALLBACK visit(HWND window, LPARAM context) {
    auto search = reinterpret_cast<Search*>(context);
    char name[256];
    if (!IsWindowVisible(window) || !GetClassNameA(window, name, sizeof name)) return TRUE;
    if (std::strcmp(search->window_class, "-") != 0 && std::strcmp(name, search->window_class) != 0) return TRUE;
    if (search->title != nullptr) {
        char title[1024];
        window_text(window, title, sizeof title);
        if (std::strcmp(title, search->title) != 0) return TRUE;
    }
    if (search->child_id != 0 && GetDlgItem(window, search->child_id) == nullptr) return TRUE;
    if (search->child_text != nullptr) {
        const char* wanted = search->child_text;
        EnumChildWindows(window, visit_child, context);
        bool found = search->child_text == nullptr;
        search->child_text = wanted;
        if (!found) return TRUE;
    }
    search->found = window;
    return FALSE;
}

BOOL CALLBACK print_child(HWND window, LPARAM) {
    char text[4096];
    window_text(window, text, sizeof text);
    std::printf("%s\n", text);
    return TRUE;
}

BOOL CALLBACK print_window(HWND window, LPARAM) {
    char name[256], title[1024];
    if (IsWindowVisible(window) && GetClassNameA(window, name, sizeof name)) {
        window_text(window, title, sizeof title);
        std::printf("%s\t%s\n", name, title);
    }
    return TRUE;
}

HWND find(const char* window_class) {
    Search search = {};
    std::snprintf(search.window_class, sizeof search.window_class, "%s", window_class);
    if (char* equals = std::strchr(search.window_class, '=')) {
        *equals = '\0';
        search.title = equals + 1;
    } else if (char* slash = std::strpbrk(search.window_class + 1, "/^")) {
        search.child_prefix = *slash == '^';
        *slash = '\0';
        search.child_text = slash + 1;
    } else if (char* at = std::strchr(search.window_class, '@')) {
        *at = '\0';
        search.child_id = std::atoi(at + 1);
    }
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int print_registry_value(const char* root_name, const char* key_name, const char* value_name) {
    HKEY root = std::strcmp(root_name, "HKCU") == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    REGSAM view = std::strcmp(root_name, "HKLM32") == 0 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    wchar_t wide_key[512], wide_name[256];
    MultiByteToWideChar(CP_UTF8, 0, key_name, -1, wide_key, 512);
    MultiByteToWideChar(CP_UTF8, 0, value_name, -1, wide_name, 256);
    HKEY key;
    if (RegOpenKeyExW(root, wide_key, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return 1;
    union {
        wchar_t text[1024];
        DWORD number;
    } value = {};
    DWORD type = 0, size = sizeof value - sizeof(wchar_t);
    LONG result = RegQueryValueExW(key, wide_name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return 1;
    if (type == REG_DWORD) {
        std::printf("0x%lx\n", static_cast<unsigned long>(value.number));
    } else {
        char text[4096];
        WideCharToMultiByte(CP_UTF8, 0, value.text, -1, text, sizeof text, nullptr, nullptr);
        std::printf("%s\n", text);
    }
    return 0;
}

// The command line's arguments in UTF-8, whatever the ANSI code page.
char** utf8_arguments(int* count) {
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), count);
    if (wide == nullptr) return nullptr;
    char** out = static_cast<char**>(std::calloc(size_t(*count) + 1, sizeof(char*)));
    for (int i = 0; i < *count; ++i) {
        int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        out[i] = static_cast<char*>(std::calloc(size_t(size) + 1, 1));
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, out[i], size, nullptr, nullptr);
    }
    return out;
}

// A press and a release at click, then the pointer moved to then: all of
// it lands in the program's queue within microseconds, so the program
// sees it in one poll.
void click_then_move(HWND window, POINT click, POINT then) {
    auto client_position = [&](POINT screen) {
        ScreenToClient(window, &screen);
        return MAKELPARAM(screen.x, screen.y);
    };
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, client_position(click));
    PostMessageA(window, WM_LBUTTONUP, 0, client_position(click));
    SetCursorPos(then.x, then.y);
    PostMessageA(window, WM_MOUSEMOVE, 0, client_position(then));
}

}  // namespace

int main(int, char**) {
    int argc = 0;
    char** argv = utf8_arguments(&argc);
    if (argv == nullptr || argc < 3) {
        std::fprintf(stderr, "usage: test_driver find|wait-gone|close|minimize|restore|command|click|settext|text|rect "
                             "CLASS [ARG...]\n");
        return 2;
    }
    const char* action = argv[1];
    if (std::strcmp(action, "wait-gone") == 0 || std::strcmp(action, "wait") == 0) {
        bool gone = action[4] == '-';
        int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
        for (int i = 0; i < seconds * 10; ++i) {
            if ((find(argv[2]) == nullptr) == gone) return 0;
            Sleep(100);
        }
        return 1;
    }
    if (std::strcmp(action, "list") == 0) {
        EnumWindows(print_window, 0);
        return 0;
    }
    if (std::strcmp(action, "acp") == 0) {
        std::printf("%u\n", GetACP());
        return 0;
    }
    if (std::strcmp(action, "regvalue") == 0 && argc > 4) return print_registry_value(argv[2], argv[3], argv[4]);
    HWND window = find(argv[2]);
    if (std::strcmp(action, "find") == 0) return window != nullptr ? 0 : 1;
    if (window == nullptr) {
        std::fprintf(stderr, "test_driver: no window of class %s\n", argv[2]);
        return 1;
    }
    int id = argc > 3 ? std::atoi(argv[3]) : 0;
    if (std::strcmp(action, "close") == 0) {
        PostMessageA(window, WM_CLOSE, 0, 0);
    } else if (std::strcmp(action, "minimize") == 0) {
        ShowWindow(window, SW_MINIMIZE);
    } else if (std::strcmp(action, "restore") == 0) {
        ShowWindow(window, SW_RESTORE);
    } else if (std::strcmp(action, "iconic") == 0) {
        std::printf("%d\n", IsIconic(window) ? 1 : 0);
    } else if (std::strcmp(action, "foreground") == 0) {
        return GetForegroundWindow() == window ? 0 : 1;
    } else if (std::strcmp(action, "command") == 0 && argc > 3) {
        PostMessageA(window, WM_COMMAND, WPARAM(id), 0);
    } else if (std::strcmp(action, "click") == 0 && argc > 3) {
        HWND control = GetDlgItem(window, id);
        if (control == nullptr) return 1;
        SendMessageA(control, BM_CLICK, 0, 0);
    } else if (std::strcmp(action, "clickmove") == 0 && argc > 6) {
        click_then_move(window, {std::atoi(argv[3]), std::atoi(argv[4])}, {std::atoi(argv[5]), std::atoi(argv[6])});
    } else if (std::strcmp(action, "settext") == 0 && argc > 4) {
        wchar_t text[1024];
        if (MultiByteToWideChar(CP_UTF8, 0, argv[4], -1, text, 1024) == 0 || !SetDlgItemTextW(window, id, text))
            return 1;
    } else if (std::strcmp(action, "text") == 0) {
        char text[4096];
        HWND target = argc > 3 ? GetDlgItem(window, id) : window;
        if (target == nullptr) return 1;
        window_text(target, text, sizeof text);
        char name[64];
        if (GetClassNameA(target, name, sizeof name) && std::strcmp(name, "ComboBox") == 0) {
            // A drop-down list: the text of the selected item.
            wchar_t item[1024] = {};
            LRESULT selected = SendMessageW(target, CB_GETCURSEL, 0, 0);
            if (selected != CB_ERR && SendMessageW(target, CB_GETLBTEXTLEN, WPARAM(selected), 0) < 1024)
                SendMessageW(target, CB_GETLBTEXT, WPARAM(selected), reinterpret_cast<LPARAM>(item));
            WideCharToMultiByte(CP_UTF8, 0, item, -1, text, sizeof text, nullptr, nullptr);
        }
        std::printf("%s\n", text);
    } else if (std::strcmp(action, "select") == 0 && argc > 4) {
        if (SendDlgItemMessageA(window, id, CB_SETCURSEL, WPARAM(std::atoi(argv[4])), 0) == CB_ERR) return 1;
    } else if (std::strcmp(action, "texts") == 0) {
        EnumChildWindows(window, print_child, 0);
    } else if (std::strcmp(action, "checked") == 0 && argc > 3) {
        std::printf("%d\n", IsDlgButtonChecked(window, id) == BST_CHECKED ? 1 : 0);
    } else if (std::strcmp(action, "rect") == 0) {
        RECT rect;
        GetWindowRect(window, &rect);
        std::printf("%ld %ld %ld %ld %d\n", rect.left, rect.top, rect.right, rect.bottom, IsZoomed(window) ? 1 : 0);
    } else if (std::strcmp(action, "client") == 0) {
        RECT rect;
        GetClientRect(window, &rect);
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
        std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    } else {
        std::fprintf(stderr, "test_driver: unknown action %s\n", action);
        return 2;
    }
    return 0;
}
