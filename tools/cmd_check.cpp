#include "tools/tool.h"
static int run_check(const std::vector<std::string>&) { return fail("check", "not yet available"); }
extern const ToolCommand command_check = {"check", "(coming)", "Usage: molvo-tool check\n", run_check};
