#include "tools/tool.h"
static int run_decode(const std::vector<std::string>&) { return fail("decode", "not yet available"); }
extern const ToolCommand command_decode = {"decode", "(coming)", "Usage: molvo-tool decode\n", run_decode};
