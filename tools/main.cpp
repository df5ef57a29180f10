// molvo-tool: archives, scene text, media import, checking and decoding.
#include <cstdio>
#include <cstring>

#include "tools/tool.h"

// Goes to stdout when help was asked for and to stderr after wrong usage, so that error text does
// not mix with normal output.
static void print_overview(FILE* out) {
    fputs("Usage: molvo-tool COMMAND [ARGUMENTS]\n\nCommands:\n", out);
    for (const auto& c : tool_commands()) fprintf(out, "  %-13s %s\n", c.name, c.summary);
    fputs("\n'molvo-tool COMMAND --help' describes a command.\n"
          "Exit status: 0 done, 1 problems found or the work failed, 2 wrong usage.\n",
          out);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        print_overview(stderr);
        return EXIT_USAGE;
    }
    if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "help") == 0) {
        // "molvo-tool help unpack" prints the help of that command, as print_help does for its own
        // --help.
        if (argc > 2) return print_help(argv[2]);
        print_overview(stdout);
        return EXIT_OK;
    }
    for (const auto& c : tool_commands()) {
        if (strcmp(c.name, argv[1]) != 0) continue;
        // The command gets only what follows its name: "molvo-tool unpack A.WAD out" passes
        // "A.WAD" and "out".
        std::vector<std::string> args(argv + 2, argv + argc);
        return c.run(args);
    }
    say(stderr, format("molvo-tool: unknown command '%s'", argv[1]));
    print_overview(stderr);
    return EXIT_USAGE;
}
