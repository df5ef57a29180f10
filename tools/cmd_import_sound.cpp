#include "tools/tool.h"
static int run_import_sound(const std::vector<std::string>&) { return fail("import-sound", "not yet available"); }
extern const ToolCommand command_import_sound = {"import-sound", "(coming)", "Usage: molvo-tool import-sound\n", run_import_sound};
