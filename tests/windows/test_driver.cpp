// A small Windows helper for the tests under Wine, run inside the same
// Wine prefix as the program under test. CLASS names a top-level window
// class ("#32770" for dialogs, "-" for any), optionally with "=TITLE" for
// its exact title ("#32770=Setup Type"), "/TEXT" for a child window with
// that exact text ("#32770/OK") or "@ID" for a child window with that
// control identifier ("#32770@56"); the first visible one counts.
//   test_driver find CLASS             exit 0 when such a window is there
//   test_driver wait CLASS SECS        exit 0 once such a window is there
//   test_driver wait-gone CLASS SECS   exit 0 once none is left
//   test_driver close CLASS            posts WM_CLOSE
//   test_driver minimize CLASS         minimises it (restore: restores it)
//   test_driver command CLASS ID       posts WM_COMMAND ID (a button of a dialog)
//   test_driver click CLASS ID         clicks control ID of the dialog (BM_CLICK)
//   test_driver settext CLASS ID TEXT  sets the text of control ID
//   test_driver select CLASS ID INDEX  selects item INDEX of the drop-down list ID
//   test_driver checked CLASS ID       prints 1 when control ID is checked, else 0
//   test_driver texts CLASS            prints the text of every child window, one a line
//   test_driver text CLASS [ID]        prints the text of the window or of control ID
//   test_driver list -                 prints class and title of every visible top-level window
//   test_driver rect CLASS             prints "left top right bottom zoomed" of the window
// Exit code 0 on success, 1 when the window is not there, 2 on a bad command line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Search {
    char window_class[256];
    const char* title;       // nullptr: any
    const char* child_text;  // nullptr: any
    int child_id;            // 0: any
    HWND found;
};

BOOL CALLBACK visit_child(HWND window, LPARAM context) {
    auto search = reinterpret_cast<Search*>(context);
    char text[1024];
    GetWindowTextA(window, text, sizeof text);
    if (std::strcmp(text, search->child_text) != 0) return TRUE;
    search->child_text = nullptr;  // found
    return FALSE;
}

BOOL CALLBACK visit(HWND window, LPARAM context) {
    auto search = reinterpret_cast<Search*>(context);
    char name[256];
    if (!IsWindowVisible(window) || !GetClassNameA(window, name, sizeof name)) return TRUE;
    if (std::strcmp(search->window_class, "-") != 0 && std::strcmp(name, search->window_class) != 0) return TRUE;
    if (search->title != nullptr) {
        char title[256];
        GetWindowTextA(window, title, sizeof title);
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
    char text[1024];
    GetWindowTextA(window, text, sizeof text);
    std::printf("%s\n", text);
    return TRUE;
}

BOOL CALLBACK print_window(HWND window, LPARAM) {
    char name[256], title[256];
    if (IsWindowVisible(window) && GetClassNameA(window, name, sizeof name)) {
        GetWindowTextA(window, title, sizeof title);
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
    } else if (char* slash = std::strchr(search.window_class + 1, '/')) {
        *slash = '\0';
        search.child_text = slash + 1;
    } else if (char* at = std::strchr(search.window_class, '@')) {
        *at = '\0';
        search.child_id = std::atoi(at + 1);
    }
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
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
    } else if (std::strcmp(action, "command") == 0 && argc > 3) {
        PostMessageA(window, WM_COMMAND, WPARAM(id), 0);
    } else if (std::strcmp(action, "click") == 0 && argc > 3) {
        HWND control = GetDlgItem(window, id);
        if (control == nullptr) return 1;
        SendMessageA(control, BM_CLICK, 0, 0);
    } else if (std::strcmp(action, "settext") == 0 && argc > 4) {
        if (!SetDlgItemTextA(window, id, argv[4])) return 1;
    } else if (std::strcmp(action, "text") == 0) {
        char text[1024];
        HWND target = argc > 3 ? GetDlgItem(window, id) : window;
        if (target == nullptr) return 1;
        GetWindowTextA(target, text, sizeof text);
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
    } else {
        std::fprintf(stderr, "test_driver: unknown action %s\n", action);
        return 2;
    }
    return 0;
}
