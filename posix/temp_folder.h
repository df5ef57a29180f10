// A scratch folder for the programs around the game: molvo-tool's
// converters, the tests, the fuzz targets and the benchmarks.
#pragma once

#include <string>

// A fresh private folder under $TMPDIR (or /tmp), named after prefix,
// removed with everything in it when the object goes away. ok() is false
// when it could not be made.
class TempFolder {
public:
    explicit TempFolder(const char* prefix = "molvo");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // The path of name inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
