// The uninstaller and the launcher of an installed copy.
#include "win/win_host.h"

int run_uninstaller() { return 0; }
bool find_installed_game() { return false; }
void launch_installed_game() {}
int get_desktop_folder(char* buffer) {
    buffer[0] = '\0';
    return 0;
}
