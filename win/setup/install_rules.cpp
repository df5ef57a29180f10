/*
 * Builds and checks folder texts in buffers of the caller, working on the text alone without
 * asking the disk. The functions that join pieces start with an empty out, add through copy_into,
 * which carries the length so far in used, and empty out again when a piece does not fit, so no
 * cut text comes back. The removal check is a chain of refusals, first on the path's form, then on
 * its parts, then against the protected folders, and it fills folder_out only after the last one.
 */
#include "win/setup/install_rules.h"

#include <cstring>

namespace {

// The + 1 keeps room for the terminator: with capacity 4 and used 0, three characters fit and four
// do not. A refusal leaves out and used as they were.
bool copy_into(char* out, size_t capacity, size_t& used, const char* text, size_t length) {
    if (used + length + 1 > capacity) return false;
    std::memcpy(out + used, text, length);
    used += length;
    out[used] = '\0';
    return true;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

size_t trimmed_length(const char* path) {
    size_t n = std::strlen(path);
    while (n > 0 && path[n - 1] == '\\') --n;
    return n;
}

// a (length a_length) equals b (length b_length), ignoring the case of A to Z.
bool same_text(const char* a, size_t a_length, const char* b, size_t b_length) {
    if (a_length != b_length) return false;
    for (size_t i = 0; i < a_length; ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// inner lies below outer (both without trailing backslashes).
bool is_below(const char* inner, size_t inner_length, const char* outer, size_t outer_length) {
    // The backslash test keeps siblings apart: C:\Games2 begins with C:\Games, but has '2' where
    // the backslash must be, so it is not below it.
    return inner_length > outer_length && inner[outer_length] == '\\' &&
           same_text(inner, outer_length, outer, outer_length);
}

}  // namespace

bool put_title(const char* text, const char* title, char* out, size_t capacity) {
    if (capacity == 0) return false;
    size_t used = 0;
    out[0] = '\0';
    size_t title_length = std::strlen(title);
    for (const char* at = text; *at != '\0';) {
        const char* mark = std::strstr(at, "%P");
        size_t plain = mark ? size_t(mark - at) : std::strlen(at);
        if (!copy_into(out, capacity, used, at, plain) ||
            (mark && !copy_into(out, capacity, used, title, title_length))) {
            out[0] = '\0';
            return false;
        }
        if (!mark) break;
        // The search goes on in text after the two characters of the mark, never in the inserted
        // title, so a title that holds "%P" itself cannot make it loop.
        at = mark + 2;
    }
    return true;
}

bool browse_destination(const char* chosen, char* out, size_t capacity) {
    if (capacity == 0) return false;
    size_t used = 0;
    out[0] = '\0';
    size_t length = std::strlen(chosen);
    bool ok = copy_into(out, capacity, used, chosen, length) &&
              (length > 0 && chosen[length - 1] == '\\' ? true : copy_into(out, capacity, used, "\\", 1)) &&
              copy_into(out, capacity, used, "Molvo", 5);
    if (!ok) out[0] = '\0';
    return ok;
}

bool install_folder(const char* destination, char* out, size_t capacity) {
    if (capacity == 0) return false;
    size_t used = 0;
    out[0] = '\0';
    size_t length = std::strlen(destination);
    bool ok = length > 0 && copy_into(out, capacity, used, destination, length) &&
              copy_into(out, capacity, used, "\\", 1);
    if (!ok) out[0] = '\0';
    return ok;
}

void for_each_folder_prefix(char* path, void (*make)(const char* prefix, void* context), void* context) {
    size_t length = std::strlen(path);
    // Starting at 3 passes over the root's backslash in "C:\", so make is not called for a bare
    // drive.
    for (size_t i = 3; i < length; ++i) {
        if (path[i] != '\\') continue;
        path[i] = '\0';
        make(path, context);
        path[i] = '\\';
    }
}

bool has_shell_special(const char* text) { return std::strpbrk(text, "\"&|<>^%") != nullptr; }

bool removable_install_folder(const char* install_location, const ProtectedFolder* protected_folders,
                              size_t protected_count, char* folder_out, size_t capacity) {
    if (capacity > 0) folder_out[0] = '\0';
    size_t length = std::strlen(install_location);
    if (length > 0 && install_location[length - 1] == '\\') --length;  // the one trailing backslash
    // A drive letter, a colon, a backslash and at least one more character.
    const char* p = install_location;
    // The tests run left to right and stop at the first mismatch, so a short or empty text is not
    // read past its terminator.
    bool drive = (lower(p[0]) >= 'a' && lower(p[0]) <= 'z') && p[1] == ':' && p[2] == '\\';
    if (!drive || length < 4 || length + 1 > capacity) return false;
    if (has_shell_special(install_location) || std::memchr(p, '/', length) != nullptr) return false;
    // Every part between backslashes is a real name: not empty, not only
    // dots and spaces (".", "..", and "..." which Windows reads as ".."
    // less its trailing dots), no control characters.
    size_t start = 3;
    bool only_dots = true;
    // i runs up to length itself, so the end of the text closes the last part just as a backslash
    // does.
    for (size_t i = 3; i <= length; ++i) {
        if (i < length && p[i] != '\\') {
            if (uint8_t(p[i]) < 32) return false;
            if (p[i] != '.' && p[i] != ' ') only_dots = false;
            continue;
        }
        if (i == start || only_dots) return false;
        start = i + 1;
        only_dots = true;
    }
    for (size_t k = 0; k < protected_count; ++k) {
        const char* folder = protected_folders[k].path;
        if (folder == nullptr || folder[0] == '\0') continue;
        size_t folder_length = trimmed_length(folder);
        if (same_text(p, length, folder, folder_length)) return false;
        if (is_below(folder, folder_length, p, length)) return false;  // an ancestor of it
        if (protected_folders[k].subtree && is_below(p, length, folder, folder_length)) return false;
    }
    std::memcpy(folder_out, p, length);
    folder_out[length] = '\0';
    return true;
}
