#include "tests/tools/tool_run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

int spawn_and_collect(const std::vector<std::string>& args, bool search, char** env, std::string* out,
                      std::string* err) {
    int o[2], e[2];
    if (pipe(o) != 0 || pipe(e) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, o[1], 1);
    posix_spawn_file_actions_adddup2(&actions, e[1], 2);
    posix_spawn_file_actions_addclose(&actions, o[0]);
    posix_spawn_file_actions_addclose(&actions, e[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int rc = search ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env)
                    : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    close(o[1]);
    close(e[1]);
    if (rc != 0) {
        close(o[0]);
        close(e[0]);
        return -1;
    }
    int fds[2] = {o[0], e[0]};
    std::string* sinks[2] = {out, err};
    bool open_fd[2] = {true, true};
    char buffer[4096];
    while (open_fd[0] || open_fd[1]) {
        fd_set set;
        FD_ZERO(&set);
        for (int i = 0; i < 2; i++)
            if (open_fd[i]) FD_SET(fds[i], &set);
        if (select((fds[0] > fds[1] ? fds[0] : fds[1]) + 1, &set, nullptr, nullptr, nullptr) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            if (!open_fd[i] || !FD_ISSET(fds[i], &set)) continue;
            ssize_t n = read(fds[i], buffer, sizeof buffer);
            if (n <= 0) {
                open_fd[i] = false;
                continue;
            }
            if (sinks[i]) sinks[i]->append(buffer, size_t(n));
        }
    }
    close(o[0]);
    close(e[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ToolRun run_tool(const std::vector<std::string>& args, const std::string* path) {
    std::vector<std::string> full = {MOLVO_TOOL};
    full.insert(full.end(), args.begin(), args.end());
    // A sanitizer report in the tool must not pass for the exit status 1 of
    // an expected refusal: give the sanitizers exit statuses of their own.
    std::vector<std::string> env_strings;
    std::string asan = "ASAN_OPTIONS=exitcode=99", ubsan = "UBSAN_OPTIONS=exitcode=98";
    for (char** e = environ; *e; e++) {
        if (strncmp(*e, "ASAN_OPTIONS=", 13) == 0) asan = std::string(*e) + ":exitcode=99";
        else if (strncmp(*e, "UBSAN_OPTIONS=", 14) == 0) ubsan = std::string(*e) + ":exitcode=98";
        else if (!path || strncmp(*e, "PATH=", 5) != 0) env_strings.push_back(*e);
    }
    env_strings.push_back(asan);
    env_strings.push_back(ubsan);
    if (path) env_strings.push_back("PATH=" + *path);
    std::vector<char*> env;
    for (auto& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    ToolRun run;
    run.status = spawn_and_collect(full, false, env.data(), &run.out, &run.err);
    return run;
}

bool run_program_ok(const std::vector<std::string>& args) {
    return spawn_and_collect(args, true, environ, nullptr, nullptr) == 0;
}

bool have_program(const char* name) {
    const char* path = getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
