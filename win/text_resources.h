// The string table of the program in the two languages.
#pragma once

// Copies string id of the given language (0 Russian, 1 English) into out
// as UTF-16; "" when it is missing. Returns the length.
int load_text(int id, int language, wchar_t* out, int capacity);
