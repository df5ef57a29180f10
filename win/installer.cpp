// The installer wizard (not built yet: the installer role ends at once).
#include "win/win_host.h"

void run_installer(const char*, bool) {}
