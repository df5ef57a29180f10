// Start-up decisions of the Windows builds that need no Windows: which role
// the program plays, whether its file name is an installer name, and which
// language it speaks. Compiled into the Windows programs and natively for
// the unit tests.
#pragma once

#include <cstdint>

// Russian and English, the two values of current_language.
constexpr int LANGUAGE_RUSSIAN = 0;
constexpr int LANGUAGE_ENGLISH = 1;

enum class LaunchRole : int { UNINSTALL, LAUNCH_INSTALLED, INSTALL, GAME };

// A switch counts when its text occurs anywhere in the raw command line,
// case-sensitively; there is no tokenising. A null command line holds none.
bool has_switch(const char* command_line, const char* text);

// Looks at the file name after the last backslash of module_path: the
// letters A to Z become lower case there, the backslash becomes the end of
// the string (so the buffer then holds the program's own folder), and the
// answer is whether the name begins with "setup". Without any backslash the
// answer is false and the buffer stays as it was.
bool is_setup_name(char* module_path);

// The dispatch: "-uninst" first, then "-run" when find_installed() finds an
// installed copy (it is called only then), then an installer file name or
// "-setup", otherwise the game. module_path goes through is_setup_name
// (only when the first two rules did not decide).
LaunchRole choose_role(const char* command_line, char* module_path, bool (*find_installed)());

// The language of a Windows language identifier: its low 8 bits 25
// (Russian), 34 (Ukrainian) and 35 (Belarusian) give Russian, all else English.
int language_from_id(uint32_t language_id);

// The registry "Language" value: used when it was read and is 0 or 1; any
// other stored number gives fallback_language, and so does a value that
// could not be read.
int language_from_registry(bool value_read, uint32_t value, int fallback_language);

// "-ru" then "-en" (which so wins when both occur) on top of language.
int language_from_switches(const char* command_line, int language);

// The store's game language name: "russian" and "ukrainian" (exactly)
// give Russian, any other name or none gives English.
int language_from_store(const char* language_name);
