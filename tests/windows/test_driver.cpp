// A small Windows helper for the tests under Wine, run inside the same
// Wine prefix as the program under test:
//   test_driver close CLASS            posts WM_CLOSE to the top window of that class
//   test_driver minimize CLASS         minimises it;  restore CLASS: restores it
//   test_driver command CLASS ID       posts WM_COMMAND ID to it (a dialog button)
//   test_driver find CLASS             exits 0 when a window of the class is there
//   test_driver wait-gone CLASS SECS   exits 0 once no window of the class is left
// Exit code 0 on success, 1 when the window is not there, 2 on a bad command line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HWND find(const char* window_class) {
    return FindWindowA(std::strcmp(window_class, "-") == 0 ? nullptr : window_class, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: test_driver find|close|minimize|restore|command|wait-gone CLASS [ARG]\n");
        return 2;
    }
    const char* action = argv[1];
    if (std::strcmp(action, "wait-gone") == 0) {
        int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
        for (int i = 0; i < seconds * 10; ++i) {
            if (find(argv[2]) == nullptr) return 0;
            Sleep(100);
        }
        return 1;
    }
    HWND window = find(argv[2]);
    if (std::strcmp(action, "find") == 0) return window != nullptr ? 0 : 1;
    if (window == nullptr) {
        std::fprintf(stderr, "test_driver: no window of class %s\n", argv[2]);
        return 1;
    }
    if (std::strcmp(action, "close") == 0) {
        PostMessageA(window, WM_CLOSE, 0, 0);
    } else if (std::strcmp(action, "minimize") == 0) {
        ShowWindow(window, SW_MINIMIZE);
    } else if (std::strcmp(action, "restore") == 0) {
        ShowWindow(window, SW_RESTORE);
    } else if (std::strcmp(action, "command") == 0 && argc > 3) {
        PostMessageA(window, WM_COMMAND, WPARAM(std::atoi(argv[3])), 0);
    } else {
        std::fprintf(stderr, "test_driver: unknown action %s\n", action);
        return 2;
    }
    return 0;
}
