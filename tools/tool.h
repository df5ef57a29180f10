// Shared helpers of molvo-tool: the command table, argument handling,
// messages and exit codes, whole-file reading and safe writing, little-endian
// fields and progress lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/byte_reader.h"  // the little-endian loads and stores of every tool
#include "hostkit/printable_text.h"
#include "tools/tool_files.h"

constexpr int EXIT_OK = 0;        // done, nothing wrong
constexpr int EXIT_PROBLEMS = 1;  // problems found, or the work failed
constexpr int EXIT_USAGE = 2;     // the command line is wrong

struct ToolCommand {
    const char* name;
    const char* summary;  // one line for the command list
    const char* help;     // the whole --help text
    int (*run)(const std::vector<std::string>& args);
};

// The table of all commands (main.cpp).
const std::vector<ToolCommand>& tool_commands();

// Parsed command line of one command: positional words and --options.
struct ToolArgs {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // name (with --), value ("" for flags)
    bool help = false;
    std::string error;  // set when an option is unknown or lacks its value
    bool has(const char* name) const;
    std::string value(const char* name, const std::string& fallback = "") const;
};
// flags: options without a value; valued: options that take the next word.
ToolArgs parse_args(const std::vector<std::string>& args, const std::vector<std::string>& flags,
                    const std::vector<std::string>& valued);

// Every line the tool prints about its work goes through say: names and
// paths in it are printed escaped (printable_text).
void say(FILE* out, const std::string& line);

// Prints "molvo-tool COMMAND: message" and a pointer to --help; returns EXIT_USAGE.
int usage_error(const char* command, const std::string& message);
// Prints --help of a command on stdout; returns EXIT_OK.
int print_help(const char* command);
// Prints "molvo-tool COMMAND: message" on stderr; returns EXIT_PROBLEMS.
int fail(const char* command, const std::string& message);
void warn(const char* command, const std::string& message);

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Whole files, through the tool's files (tool_files.h). On failure error
// says what went wrong, with the path.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error);
// Writes the file through an OutputFile (output_file.h), so that a failed
// or interrupted run never leaves a partial output.
bool write_whole_file(const std::string& path, const std::vector<uint8_t>& data, std::string& error);
std::string join_path(const std::string& a, const std::string& b);
std::string lower_ascii(std::string s);
std::string upper_ascii(std::string s);

void append_u16(std::vector<uint8_t>& out, uint32_t v);
void append_u32(std::vector<uint8_t>& out, uint32_t v);

// A progress line on stderr, redrawn in place; shown only on a terminal.
class Progress {
public:
    Progress(const char* command, int64_t total);
    ~Progress();
    void update(int64_t done, const std::string& what = "");
    void finish();

private:
    const char* command_;
    int64_t total_;
    bool shown_;
    bool active_ = false;
};

// The last few lines of a converter's log, for an error message.
std::string log_tail(const std::string& log);

// An absolute form of path (for converters that must not read it as an option).
std::string absolute_path(const std::string& path);
