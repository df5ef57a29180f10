#include "tools/tool.h"
static int run_import_image(const std::vector<std::string>&) { return fail("import-image", "not yet available"); }
extern const ToolCommand command_import_image = {"import-image", "(coming)", "Usage: molvo-tool import-image\n", run_import_image};
