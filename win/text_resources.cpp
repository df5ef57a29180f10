/*
 * Finds a string in the program's own resources by walking its block of length-prefixed strings,
 * checking every step against the block's size, and copies it out cut to the caller's buffer.
 */
#include "win/text_resources.h"

#include <windows.h>

#include "win/win_host.h"

namespace {

WORD language_id(int language) {
    return language == 0 ? MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT) : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

}  // namespace

int load_text(int id, int language, wchar_t* out, int capacity) {
    if (capacity <= 0) return 0;
    out[0] = L'\0';
    // Strings are stored in blocks of 16: block id / 16 + 1, each string a
    // 16-bit length followed by that many UTF-16 characters.
    LPCSTR block_name = MAKEINTRESOURCEA(id / 16 + 1);
    HRSRC found = FindResourceExA(program_instance, MAKEINTRESOURCEA(6), block_name, language_id(language));
    // Falls back to whatever language the system picks. This call takes name before type, the
    // reverse of FindResourceExA.
    if (found == nullptr) found = FindResourceA(program_instance, block_name, MAKEINTRESOURCEA(6));
    if (found == nullptr) return 0;
    HGLOBAL loaded = LoadResource(program_instance, found);
    auto block = static_cast<const WCHAR*>(LockResource(loaded));
    DWORD block_size = SizeofResource(program_instance, found) / sizeof(WCHAR);
    if (block == nullptr) return 0;
    DWORD at = 0;
    // For id 35 the block is 3 and three strings are skipped; an empty string still takes one unit
    // for its length.
    for (int i = 0; i < id % 16; ++i) {
        if (at >= block_size) return 0;
        at += 1 + block[at];
    }
    if (at >= block_size) return 0;
    int length = block[at];
    if (at + 1 + DWORD(length) > block_size) return 0;
    if (length > capacity - 1) length = capacity - 1;
    for (int i = 0; i < length; ++i) out[i] = block[at + 1 + i];
    out[length] = L'\0';
    return length;
}
