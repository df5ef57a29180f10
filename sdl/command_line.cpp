/*
 * Turns the arguments, the locale variables and the home folders into the host's start settings.
 * Apart from language_from_environment, which reads the environment, the functions work on what
 * they are passed and touch no files, so the caller checks whether a returned folder exists.
 * parse_command_line leaves the language at the caller's value when no option names one, and the
 * caller can then ask language_from_environment.
 */
#include "sdl/command_line.h"

#include <cstdlib>
#include <cstring>

namespace {

// Options are described here and matched in parse_command_line, so a change to one needs the
// other.
const char* const host_usage =
    "usage: molvo [options] [DATA]\n"
    "Plays the game in DATA, a folder with GAME1.WAD (or EN/GAME1.WAD) or the loose\n"
    "layout (GAME.SEQ, IMG, FMV, SND); without DATA, the demo adventure beside the\n"
    "program, then the current folder, then the installed demo (PREFIX/share/molvo).\n"
    "  -ru           play in Russian\n"
    "  -en           play in English (wins over -ru)\n"
    "  --fullscreen  start fullscreen\n"
    "  --window      start in a window\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "Alt+Enter or F11 switches fullscreen; F5 saves, F9 loads; T hides or shows the\n"
    "captions; Tab, held, shows the hotspots; Escape is a right click.\n";

// "/usr/bin" gives "/usr" and "bin" gives "."; "/bin" gives "", which still forms "/share/molvo"
// once the caller appends to it.
std::string parent_folder(const std::string& folder) {
    size_t slash = folder.find_last_of('/');
    return slash == std::string::npos ? "." : folder.substr(0, slash);
}

}  // namespace

std::string usage_text(const std::string& user_folder) {
    std::string where = user_folder.empty()
                            ? "nowhere here: neither XDG_DATA_HOME nor HOME names a folder, and the user has no home"
                            : user_folder;
    return std::string(host_usage) +
           "Settings (GAME.CFG) and the saved game (GAME.SAV) are kept in $XDG_DATA_HOME/molvo,\n"
           "or ~/.local/share/molvo when XDG_DATA_HOME is not set: " + where + ".\n"
           "One game runs at a time on that folder; a second start says so and ends.\n";
}

// Options are stored as they are met, so after a false return those before the bad argument are
// already set. Of --fullscreen and --window, the last one given wins.
bool parse_command_line(int argc, const char* const* argv, HostOptions* options, std::string* error) {
    bool russian = false, english = false;
    bool only_names = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // After "--" every argument is taken as a name, so a DATA folder may begin with '-'.
        if (!only_names && arg == "--") {
            only_names = true;
        } else if (!only_names && arg == "-ru") {
            russian = true;
        } else if (!only_names && arg == "-en") {
            english = true;
        } else if (!only_names && arg == "--fullscreen") {
            options->fullscreen = 1;
        } else if (!only_names && arg == "--window") {
            options->fullscreen = 0;
        } else if (!only_names && (arg == "--help" || arg == "-h")) {
            options->help = true;
        } else if (!only_names && arg == "--version") {
            options->version = true;
        } else if (!only_names && !arg.empty() && arg[0] == '-') {
            *error = "unknown option '" + arg + "' (see --help)";
            return false;
        } else if (options->data.empty() && !arg.empty()) {
            options->data = arg;
        } else {
            *error = "only one DATA folder can be given (see --help)";
            return false;
        }
    }
    // Applied after the loop so that the order does not matter: "-en -ru" still ends as 1.
    if (russian) options->language = 0;
    if (english) options->language = 1;
    return true;
}

int language_from_locale(const char* locale) {
    if (!locale) return 1;
    for (const char* russian : {"ru", "uk", "be"}) {
        // The third character must end the language code: "be_BY" matches, while "bem" does not.
        // Reading it stays inside the string, since two matched characters leave at least the
        // terminator.
        if (std::strncmp(locale, russian, 2) == 0 &&
            (locale[2] == 0 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@' || locale[2] == '-'))
            return 0;
    }
    return 1;
}

int language_from_environment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first value that is set decides even when it is not a match: LC_ALL=C with
        // LANG=ru_RU.UTF-8 gives 1.
        if (value && *value) return language_from_locale(value);
    }
    return 1;
}

std::vector<std::string> default_data_folders(const std::string& program_folder) {
    if (program_folder.empty()) return {"."};
    // For "/usr/local/bin" this is "/usr/local/bin/demo", ".", and "/usr/local/share/molvo".
    return {program_folder + "/demo", ".", parent_folder(program_folder) + "/share/molvo"};
}

std::string user_data_folder(const char* xdg_data_home, const char* home, const char* account_home) {
    // A relative or empty value is passed over like an unset one: "data" with a home of "/home/u"
    // gives "/home/u/.local/share/molvo". Null is accepted for each argument.
    if (xdg_data_home && xdg_data_home[0] == '/') return std::string(xdg_data_home) + "/molvo";
    for (const char* folder : {home, account_home})
        if (folder && folder[0] == '/') return std::string(folder) + "/.local/share/molvo";
    return "";
}
