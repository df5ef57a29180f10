#include "posix/temp_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

TempFolder::TempFolder(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder with mode 0700: nobody else can put files in it.
    if (::mkdtemp(name.data())) path_ = name.data();
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    // remove_all does not follow symbolic links, so a linked input stays.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
