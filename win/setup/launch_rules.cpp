/*
 * Decides from plain strings and numbers, with no system calls of its own. choose_role reaches
 * outside only through the find_installed callback and may rewrite module_path on the way. The
 * language functions each turn one source into a language and keep no state, so the order in which
 * a caller applies them sets which source wins.
 */
#include "win/setup/launch_rules.h"

#include <cstring>

bool has_switch(const char* command_line, const char* text) {
    return command_line != nullptr && std::strstr(command_line, text) != nullptr;
}

bool is_setup_name(char* module_path) {
    char* backslash = std::strrchr(module_path, '\\');
    if (backslash == nullptr) return false;
    for (char* c = backslash + 1; *c != '\0'; ++c) {
        if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
    }
    *backslash = '\0';
    // The name still stands behind the new end: C:\Games\Setup1.exe leaves C:\Games in the buffer,
    // and setup1.exe is compared.
    return std::strncmp(backslash + 1, "setup", 5) == 0;
}

LaunchRole choose_role(const char* command_line, char* module_path, bool (*find_installed)()) {
    if (has_switch(command_line, "-uninst")) return LaunchRole::UNINSTALL;
    if (has_switch(command_line, "-run") && find_installed()) return LaunchRole::LAUNCH_INSTALLED;
    // The name test stands first so that a path with a backslash is cut to its folder for "-setup"
    // and the plain game too.
    if (is_setup_name(module_path) || has_switch(command_line, "-setup")) return LaunchRole::INSTALL;
    return LaunchRole::GAME;
}

int language_from_id(uint32_t language_id) {
    // The region bits drop out: 0x0419 and 0x0819 both leave 0x19, which is 25.
    switch (language_id & 0xFF) {
        case 25:  // Russian
        case 34:  // Ukrainian
        case 35:  // Belarusian
            return LANGUAGE_RUSSIAN;
        default:
            return LANGUAGE_ENGLISH;
    }
}

int language_from_registry(bool value_read, uint32_t value, int fallback_language) {
    if (value_read && (value == LANGUAGE_RUSSIAN || value == LANGUAGE_ENGLISH)) return int(value);
    return fallback_language;
}

int language_from_switches(const char* command_line, int language) {
    if (has_switch(command_line, "-ru")) language = LANGUAGE_RUSSIAN;
    if (has_switch(command_line, "-en")) language = LANGUAGE_ENGLISH;
    return language;
}

int language_from_store(const char* language_name) {
    if (language_name != nullptr &&
        (std::strcmp(language_name, "russian") == 0 || std::strcmp(language_name, "ukrainian") == 0)) {
        return LANGUAGE_RUSSIAN;
    }
    return LANGUAGE_ENGLISH;
}
