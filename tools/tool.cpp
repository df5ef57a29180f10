/*
 * Turns a command line into a ToolArgs, results into printed lines and exit codes, and whole files
 * into byte vectors and back. Neither parsing nor file access prints anything: parse_args leaves
 * its complaint in ToolArgs::error, and the file helpers return false with the reason in error, so
 * the caller picks usage_error, fail or warn to show it. Those three build their line with format
 * and pass it to say, where it is escaped. Progress writes to stderr directly and therefore
 * escapes its own text.
 */
#include "tools/tool.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "tools/output_file.h"

bool ToolArgs::has(const char* name) const {
    for (const auto& o : options)
        if (o.first == name) return true;
    return false;
}

// The first occurrence wins: after "--out a --out b" the value is "a". A flag that was given
// yields its stored empty value, not the fallback.
std::string ToolArgs::value(const char* name, const std::string& fallback) const {
    for (const auto& o : options)
        if (o.first == name) return o.second;
    return fallback;
}

// Parsing goes on after a mistake, so help is still noticed behind a bad option. The first error
// is the one kept, and the caller has to look at it before using the rest.
ToolArgs parse_args(const std::vector<std::string>& args, const std::vector<std::string>& flags,
                    const std::vector<std::string>& valued) {
    ToolArgs out;
    bool options_done = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        // A lone "-" and an empty word count as positional, and so does anything after "--", even
        // if it starts with a dash.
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
        // The split is at the first '=', so "--out=a=b" gives the value "a=b". A single-dash word
        // is looked up whole.
        bool inline_value = a.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inline_value) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
        }
        bool is_flag = false, is_valued = false;
        for (const auto& f : flags) is_flag |= f == name;
        for (const auto& v : valued) is_valued |= v == name;
        // A flag written with "=value" does not match here and, unless it is also in valued, ends
        // up as an unknown option.
        if (is_flag && !inline_value) {
            out.options.emplace_back(name, "");
        } else if (is_valued) {
            if (!inline_value) {
                if (i + 1 >= args.size()) {
                    if (out.error.empty()) out.error = "option " + name + " needs a value";
                    continue;
                }
                // The next word is taken whatever it looks like, so a value may start with a dash;
                // the increment keeps the loop from parsing it again.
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
    // vsnprintf uses up the list it is given, so the first try works on a copy and ap stays fresh
    // for a second pass.
    va_copy(copy, ap);
    int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    std::string out;
    // n leaves out the closing NUL: 511 characters still fit in small, 512 take the second pass. A
    // negative n, a formatting error, gives an empty string.
    if (n >= 0 && size_t(n) < sizeof small) {
        out.assign(small, size_t(n));
    } else if (n >= 0) {
        // The extra byte is room for the NUL that vsnprintf writes; the second resize drops it
        // again.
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

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    Input in(input_open(path, error));
    if (!in) return false;
    out.reserve(size_t(input_size(in.get())));
    // To the end as it is now: a file that grew since it was opened is read whole.
    uint8_t buffer[65536];
    // The bytes collected so far are also the next offset, so short reads join up without a gap.
    // When a read fails, out still holds what came before it.
    for (int64_t n; (n = input_read(in.get(), out.size(), buffer, sizeof buffer, error)) != 0;) {
        if (n < 0) return false;
        out.insert(out.end(), buffer, buffer + n);
    }
    return true;
}

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& data, std::string& error) {
    OutputFile out(path);
    // The chain stops at the first failure, so commit is reached only after a complete write.
    return out.open(error) && out.write(data.data(), data.size(), error) && out.commit(error);
}

std::string join_path(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

// Bytes outside A to Z, UTF-8 sequences included, pass unchanged, whatever the locale.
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

// Low byte first: 0x1234 is stored as 34 12. Bits above the sixteenth are dropped.
void append_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void append_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// The command pointer is kept, not its text, so the string must outlive the object. Descriptor 2
// is stderr, asked once whether it is a terminal.
Progress::Progress(const char* command, int64_t total)
    : command_(command), total_(total), shown_(isatty(2) != 0) {}

Progress::~Progress() { finish(); }

void Progress::update(int64_t done, const std::string& what) {
    if (!shown_) return;
    // Remembers that a line stands on the screen without a newline. Call finish before printing
    // another message, or it continues on that line.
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

// Joins the last three non-empty lines: "a\r\n\nb\nc\nd\n" becomes "b / c / d".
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
    // The comparison comes first because the subtraction is unsigned and would wrap for fewer than
    // three lines.
    size_t first = lines.size() > 3 ? lines.size() - 3 : 0;
    for (size_t i = first; i < lines.size(); i++) out += (out.empty() ? "" : " / ") + lines[i];
    return out;
}

// The result starts with '/' or "./", so a name such as "-x.wav" can't pass for an option. Links
// and ".." are not resolved.
std::string absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return "./" + path;
    return join_path(cwd, path);
}
