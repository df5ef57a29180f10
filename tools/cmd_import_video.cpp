#include "tools/tool.h"
static int run_import_video(const std::vector<std::string>&) { return fail("import-video", "not yet available"); }
extern const ToolCommand command_import_video = {"import-video", "(coming)", "Usage: molvo-tool import-video\n", run_import_video};
