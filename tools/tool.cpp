#include "tools/tool.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/output_file.h"

bool ToolArgs::has(const char* name) const {
    for (const auto& o : options)
        if (o.first == name) return true;
    return false;
}

std::string ToolArgs::value(const char* name, const std::string& fallback) const {
    for (const auto& o : options)
        if (o.first == name) return o.second;
    return fallback;
}

ToolArgs parse_args(const std::vector<std::string>& args, const std::vector<std::string>& flags,
                    const std::vector<std::string>& valued) {
    ToolArgs out;
    bool options_done = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        if (options_done || a.size() < 2 || a[0] != '-') {
            out.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            out.help = true;
            continue;
        }
        std::string name = a, value;
        size_t eq = a.find('=');
        bool inline_value = a.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inline_value) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
        }
        bool is_flag = false, is_valued = false;
        for (const auto& f : flags) is_flag |= f == name;
        for (const auto& v : valued) is_valued |= v == name;
        if (is_flag && !inline_value) {
            out.options.emplace_back(name, "");
        } else if (is_valued) {
            if (!inline_value) {
                if (i + 1 >= args.size()) {
                    if (out.error.empty()) out.error = "option " + name + " needs a value";
                    continue;
                }
                value = args[++i];
            }
            out.options.emplace_back(name, value);
        } else if (out.error.empty()) {
            out.error = "unknown option " + a;
        }
    }
    return out;
}

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char small[512];
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    std::string out;
    if (n >= 0 && size_t(n) < sizeof small) {
        out.assign(small, size_t(n));
    } else if (n >= 0) {
        out.resize(size_t(n) + 1);
        vsnprintf(out.data(), out.size(), fmt, ap);
        out.resize(size_t(n));
    }
    va_end(ap);
    return out;
}

void say(FILE* out, const std::string& line) { print_line(out, line); }

int usage_error(const char* command, const std::string& message) {
    say(stderr, format("molvo-tool %s: %s", command, message.c_str()));
    fprintf(stderr, "Try 'molvo-tool %s --help'.\n", command);
    return EXIT_USAGE;
}

int print_help(const char* command) {
    for (const auto& c : tool_commands())
        if (strcmp(c.name, command) == 0) fputs(c.help, stdout);
    return EXIT_OK;
}

int fail(const char* command, const std::string& message) {
    say(stderr, format("molvo-tool %s: %s", command, message.c_str()));
    return EXIT_PROBLEMS;
}

void warn(const char* command, const std::string& message) {
    say(stderr, format("molvo-tool %s: warning: %s", command, message.c_str()));
}

int open_input(const std::string& path, std::string& error) {
    // O_NONBLOCK: a FIFO or a device is refused at once instead of waiting
    // for a writer; regular files then read as usual.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = path + ": " + strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = path + ": " + strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

FILE* open_input_file(const std::string& path, std::string& error) {
    int fd = open_input(path, error);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        error = path + ": " + strerror(errno);
        close(fd);
    }
    return file;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    int fd = open_input(path, error);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = path + ": " + strerror(errno);
        close(fd);
        return false;
    }
    out.reserve(size_t(st.st_size));
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = path + ": " + strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    close(fd);
    return true;
}

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& data, std::string& error) {
    OutputFile out(path);
    return out.open(error) && out.write(data.data(), data.size(), error) && out.commit(error);
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool make_directories(const std::string& path, std::string& error) {
    if (path.empty() || is_directory(path)) return true;
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_directories(path.substr(0, slash), error)) return false;
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        error = path + ": " + strerror(errno);
        return false;
    }
    return true;
}

std::string join_path(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

void append_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void append_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

Progress::Progress(const char* command, int64_t total)
    : command_(command), total_(total), shown_(isatty(2) != 0) {}

Progress::~Progress() { finish(); }

void Progress::update(int64_t done, const std::string& what) {
    if (!shown_) return;
    active_ = true;
    std::string shown = printable_text(what);
    if (total_ > 0)
        fprintf(stderr, "\r\033[K%s: %lld/%lld %s", command_, (long long)done, (long long)total_, shown.c_str());
    else
        fprintf(stderr, "\r\033[K%s: %lld %s", command_, (long long)done, shown.c_str());
    fflush(stderr);
}

void Progress::finish() {
    if (active_) fputs("\r\033[K", stderr);
    active_ = false;
}

std::string log_tail(const std::string& log) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    std::string out;
    size_t first = lines.size() > 3 ? lines.size() - 3 : 0;
    for (size_t i = first; i < lines.size(); i++) out += (out.empty() ? "" : " / ") + lines[i];
    return out;
}

std::string absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return "./" + path;
    return join_path(cwd, path);
}
