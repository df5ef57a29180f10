// The command line, the language and the per-user folder of the SDL host.
#pragma once

#include <string>
#include <vector>

struct HostOptions {
    std::string data;     // the game folder; empty: the default
    int language = -1;    // 0 Russian, 1 English, -1 from the locale
    int fullscreen = -1;  // 1 --fullscreen, 0 --window, -1 as GAME.CFG says
    bool help = false;
    bool version = false;
};

// The --help text, saying where settings and saves are kept: user_folder
// (from user_data_folder), or nowhere when it is "".
std::string usage_text(const std::string& user_folder);

// true, or false with a one-line message in error.
bool parse_command_line(int argc, const char* const* argv, HostOptions* options, std::string* error);

// 0 for a Russian, Ukrainian or Belarusian locale name ("ru_RU.UTF-8",
// "uk", "be_BY"), otherwise 1.
int language_from_locale(const char* locale);
// From LC_ALL, LC_MESSAGES, then LANG, the first that is set and not empty.
int language_from_environment();

// $XDG_DATA_HOME/molvo when that is an absolute path, else
// HOME/.local/share/molvo with the first of $HOME and the user's home
// folder of the system's user records (account_home) that is absolute;
// "" when there is none: then settings and saves are not kept.
std::string user_data_folder(const char* xdg_data_home, const char* home, const char* account_home);

// The folders that a start without DATA looks in, in this order: the demo
// beside the program (build/demo beside build/molvo), the current folder,
// then the demo that `make install` puts in PREFIX/share/molvo for a program
// in PREFIX/bin (or PREFIX/games). program_folder is the program's own
// folder, "" when it is not known.
std::vector<std::string> default_data_folders(const std::string& program_folder);
