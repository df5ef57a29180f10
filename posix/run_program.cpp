/*
 * Starts a child process, collects what it prints through two pipes and records how it ended in a
 * ProgramRun. run_program opens the pipes, spawns the child, closes its own write ends, drains
 * both pipes to their end and then reaps the child. That order matters: an open write end here
 * would keep drain waiting forever, and a child stuck on a full pipe could not exit to be waited
 * for. program_available is separate and searches PATH without starting anything.
 */
#include "posix/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// The size is tested before a whole read is added, so the kept text can pass this by up to 4095
// bytes.
constexpr size_t ERR_KEPT = size_t(1) << 20;  // a converter that floods its log costs no more than this

// An end of -1 is closed, so closing twice does nothing, and drain uses read_end >= 0 to mean
// "still to be read".
struct Pipe {
    int read_end = -1, write_end = -1;
    bool open() {
        int ends[2];
        // Close-on-exec keeps these descriptors out of the started program; the copies that dup2
        // puts on 1 and 2 do not carry the flag.
        if (::pipe2(ends, O_CLOEXEC) != 0) return false;
        read_end = ends[0];
        write_end = ends[1];
        return true;
    }
    void close_read() {
        if (read_end >= 0) ::close(read_end);
        read_end = -1;
    }
    void close_write() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
};

// The pointers borrow from strings, which must stay alive and unchanged while the result is used.
// The closing nullptr is how exec finds the end of the list.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Starts the program with its output and error into the pipes' write ends.
// Returns the posix_spawn error, 0 when it started.
int spawn(const std::vector<std::string>& argv, char** environment, Pipe& out, Pipe& err, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that reads its input gets end of file at once instead of waiting on our terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write_end, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write_end, 2);
    std::vector<char*> args = c_strings(argv);
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// Hands out complete lines of output to on_line, or keeps all of it.
void take_output(std::string& pending, const ProgramOptions& options, ProgramRun& run) {
    if (!options.on_line) {
        run.out += pending;
        pending.clear();
        return;
    }
    // "ab\ncd" hands over "ab" and leaves "cd" pending until a later read completes it.
    size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
        options.on_line(pending.substr(0, newline));
        pending.erase(0, newline + 1);
    }
}

// Reads both pipes until the program closes them, so that neither side
// blocks on a full pipe.
void drain(Pipe& out, Pipe& err, const ProgramOptions& options, ProgramRun& run) {
    Pipe* pipes[2] = {&out, &err};
    std::string pending;
    char buffer[4096];
    while (out.read_end >= 0 || err.read_end >= 0) {
        // select overwrites the set with the ready descriptors, so it is built again on each round
        // from the pipes still open.
        fd_set set;
        FD_ZERO(&set);
        int top = -1;
        for (Pipe* p : pipes)
            if (p->read_end >= 0) {
                FD_SET(p->read_end, &set);
                if (p->read_end > top) top = p->read_end;
            }
        if (::select(top + 1, &set, nullptr, nullptr, nullptr) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (Pipe* p : pipes) {
            if (p->read_end < 0 || !FD_ISSET(p->read_end, &set)) continue;
            ssize_t n = ::read(p->read_end, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // Zero means that the last write end was closed; a read error ends this pipe in the
            // same way.
            if (n <= 0) {
                p->close_read();
            } else if (p == &err) {
                // Past the limit the bytes are still read and dropped, or the program would block
                // on a full error pipe.
                if (run.err.size() < ERR_KEPT) run.err.append(buffer, size_t(n));
            } else {
                pending.append(buffer, size_t(n));
                take_output(pending, options, run);
            }
        }
    }
    if (!pending.empty() && options.on_line) options.on_line(pending);  // a last line without its newline
    out.close_read();
    err.close_read();
}

void wait_for(pid_t pid, const std::string& name, ProgramRun& run) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit code of 3 gives status 3; a kill by signal 9 gives status 137, and the error names
    // signal 9.
    if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    } else {
        run.status = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        run.error = name + " was stopped by signal " + std::to_string(run.status - 128);
    }
}

}  // namespace

// argv must hold at least the program's name, which also opens the error messages.
ProgramRun run_program(const std::vector<std::string>& argv, const ProgramOptions& options) {
    ProgramRun run;
    Pipe out, err;
    // If err fails to open, out is already open and has to be closed; errno is read first because
    // closing may change it.
    if (!out.open() || !err.open()) {
        run.error = std::string("pipe: ") + std::strerror(errno);
        out.close_read();
        out.close_write();
        return run;
    }
    std::vector<char*> environment;
    if (options.environment) environment = c_strings(*options.environment);
    pid_t pid = 0;
    int rc = spawn(argv, options.environment ? environment.data() : environ, out, err, pid);
    out.close_write();
    err.close_write();
    // No child exists here, so there is nothing to wait for and status stays -1.
    if (rc != 0) {
        out.close_read();
        err.close_read();
        run.error = argv[0] + ": " + (rc == ENOENT ? std::string("not found") : std::string(std::strerror(rc)));
        return run;
    }
    drain(out, err, options, run);
    wait_for(pid, argv[0], run);
    return run;
}

bool program_available(const char* name) {
    if (std::strchr(name, '/')) return ::access(name, X_OK) == 0;
    const char* path = std::getenv("PATH");
    const std::string all = path ? path : "/usr/local/bin:/usr/bin:/bin";
    // With <= an empty entry at the end counts too: "/a:" tries "/a" and then ".".
    for (size_t start = 0; start <= all.size();) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        // An empty entry is the current folder.
        const std::string folder = end > start ? all.substr(start, end - start) : std::string(".");
        const std::string candidate = folder + "/" + name;
        struct stat info;
        // Folders can pass X_OK as well, where it means permission to search, so the file type is
        // checked too.
        if (::access(candidate.c_str(), X_OK) == 0 && ::stat(candidate.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode))
            return true;
        start = end + 1;
    }
    return false;
}
