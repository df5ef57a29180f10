#include "tests/tools/tool_run.h"

#include <cstring>

#include "tests/support/fixtures_archive.h"

extern char** environ;

namespace {

// Our environment for the tool, with path (when given) as its PATH. A
// sanitizer report in the tool must not pass for the exit status 1 of an
// expected refusal: the sanitizers get exit statuses of their own.
std::vector<std::string> tool_environment(const std::string* path) {
    std::vector<std::string> environment;
    std::string asan = "ASAN_OPTIONS=exitcode=99", ubsan = "UBSAN_OPTIONS=exitcode=98";
    for (char** e = environ; *e; e++) {
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0) asan = std::string(*e) + ":exitcode=99";
        else if (std::strncmp(*e, "UBSAN_OPTIONS=", 14) == 0) ubsan = std::string(*e) + ":exitcode=98";
        else if (!path || std::strncmp(*e, "PATH=", 5) != 0) environment.push_back(*e);
    }
    environment.push_back(asan);
    environment.push_back(ubsan);
    if (path) environment.push_back("PATH=" + *path);
    return environment;
}

}  // namespace

ToolRun run_tool(const std::vector<std::string>& args, const std::string* path) {
    std::vector<std::string> argv = {MOLVO_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::vector<std::string> environment = tool_environment(path);
    ProgramOptions options;
    options.environment = &environment;
    return run_program(argv, options);
}

std::string read_text(const std::string& path) {
    std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}
