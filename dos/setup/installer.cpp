// The DOS installer: a keyboard-driven form over the "DOS" picture that
// copies the program (as MOLVO.EXE) and, for a full install, the archive,
// then writes GAME.INF into the destination folder.
//
// The folder shown is the folder used: a name that DOS would change or cut
// (more than 8.3 letters, spaces, characters DOS does not allow) is refused
// on the folder page, and so is a folder that cannot be made. The files are
// copied under temporary names and take their own names only when every
// one is complete, so a failed or stopped copy leaves the folder as it was,
// an old install included.
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/image.h"
#include "dos/dos_host.h"
#include "dos/pc.h"

int32_t installer_state;
int32_t setup_type;

namespace {

constexpr int PANEL_X = 200, PANEL_Y = 208, PANEL_WIDTH = 240, PANEL_HEIGHT = 64;
constexpr int NOTE_ROW = 226;  // between the title and the text row, for why and what
constexpr int32_t COPY_BUFFER_SIZE = 65536;
constexpr int DESTINATION_SIZE = 64;
constexpr int PROGRESS_BLOCKS = 28;
constexpr int NOTE_SIZE = 32;  // 30 glyphs fit the panel

struct InstalledFile {
    const char* source;     // in the current directory; nullptr: written by the installer
    const char* name;       // in the destination folder
    const char* temporary;  // its name while the install is not complete
};
constexpr InstalledFile PROGRAM{"SETUP.EXE", "MOLVO.EXE", "MOLVOEXE.$$$"};
constexpr InstalledFile ARCHIVE{"GAME1.WAD", "GAME1.WAD", "GAME1WAD.$$$"};
constexpr InstalledFile INSTALL_INFO{nullptr, "GAME.INF", "GAMEINF.$$$"};

uint16_t* font_pixels;
int32_t font_width, font_height;
char destination_path[DESTINATION_SIZE];
char setup_folder_copy[PROGRAM_PATH_SIZE];
int32_t blocks_drawn;
// Why the folder was refused, why the install failed, or what it did.
char note[NOTE_SIZE];
// What the program prints in text mode once the form is gone: why an
// install failed, or where the game went and how to start it.
char closing_text[256];
int32_t replacing;  // the destination holds an install already

// The folders the installer made, deepest last, so that an install that
// does not complete takes them away again.
constexpr int MAX_MADE_FOLDERS = TEXT_LINE_MAX / 2;
char made_folders[MAX_MADE_FOLDERS][DESTINATION_SIZE];
int made_folder_count;

int32_t line_length() {
    int32_t length = 0;
    while (length < TEXT_LINE_SIZE - 1 && text_line[length]) ++length;
    return length;
}

int centred_x(int32_t length) { return (PANEL_WIDTH - 8 * length) / 2 + PANEL_X; }

void draw_centred(const char* text, int y) { draw_text(text, centred_x(int32_t(std::strlen(text))), y); }

void set_note(const char* text) { std::snprintf(note, sizeof note, "%s", text); }

void go_to(int32_t state) {
    clear_input();
    clear_key_table();
    redraw_requested = 1;
    installer_state = state;
}

void save_panel(uint16_t* panel) {
    for (int y = 0; y < PANEL_HEIGHT; ++y)
        std::memcpy(panel + y * PANEL_WIDTH, frame_buffer + (PANEL_Y + y) * FRAME_WIDTH + PANEL_X, PANEL_WIDTH * 2);
}

void restore_panel(const uint16_t* panel) {
    for (int y = 0; y < PANEL_HEIGHT; ++y)
        std::memcpy(frame_buffer + (PANEL_Y + y) * FRAME_WIDTH + PANEL_X, panel + y * PANEL_WIDTH, PANEL_WIDTH * 2);
    frame_changed(PANEL_X, PANEL_Y, PANEL_WIDTH, PANEL_HEIGHT);
}

// Joins a and b into out (size bytes); false when it does not fit.
bool join(char* out, size_t size, const char* a, const char* b) {
    size_t la = std::strlen(a), lb = std::strlen(b);
    if (la + lb + 1 > size) return false;
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb + 1);
    return true;
}

int32_t file_size(int handle) {
    int32_t size = pc_file_seek(handle, 0, 2);
    pc_file_seek(handle, 0, 0);
    return size;
}

bool file_exists(const char* path) {
    int handle = pc_file_open(path, PC_OPEN_READ);
    if (handle < 0) return false;
    pc_file_close(handle);
    return true;
}

// ---------------------------------------------------------------------------
// The folder page's rules.

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The characters DOS takes in a name besides letters and digits.
bool dos_name_character(char c) {
    return is_letter(c) || (c >= '0' && c <= '9') || (c != 0 && std::strchr("!#$%&'()-@^_`{}~", c));
}

bool is_device_name(const char* name, size_t length) {
    static constexpr const char* devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                              "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    for (const char* device : devices) {
        if (std::strlen(device) != length) continue;
        size_t i = 0;
        while (i < length && (name[i] & ~0x20) == (device[i] & ~0x20)) ++i;
        if (i == length) return true;
    }
    return false;
}

// Why DOS would not make the name of one folder as written, or nullptr.
const char* folder_name_problem(const char* name, size_t length, char* scratch, size_t scratch_size) {
    if (length == 0) return "Two backslashes in a row";
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
        return "No . or .. in the folder";
    size_t dot = length;
    for (size_t i = 0; i < length; ++i) {
        char c = name[i];
        if (c == ' ') return "DOS names have no spaces";
        if (c == '.') {
            if (dot != length) return "One dot in a name at most";
            dot = i;
            continue;
        }
        if (!dos_name_character(c)) {
            std::snprintf(scratch, scratch_size, "DOS does not allow %c in names", c);
            return scratch;
        }
    }
    if (dot == 0) return "A name cannot begin with a dot";
    if (dot > 8) return "At most 8 letters before a dot";
    if (dot < length && length - dot - 1 > 3) return "At most 3 letters after a dot";
    if (is_device_name(name, dot)) {
        std::snprintf(scratch, scratch_size, "%.*s is a DOS device name", int(dot), name);
        return scratch;
    }
    return nullptr;
}

}  // namespace

const char* install_folder_problem(const char* folder) {
    static char scratch[NOTE_SIZE];
    if (!folder || !is_letter(folder[0]) || folder[1] != ':') return "Begin with a drive, as C:\\";
    if (folder[2] == 0) return nullptr;  // the root of the drive
    if (folder[2] != '\\') return "Begin with a drive, as C:\\";
    for (const char* name = folder + 3; *name;) {
        const char* end = std::strchr(name, '\\');
        size_t length = end ? size_t(end - name) : std::strlen(name);
        if (const char* problem = folder_name_problem(name, length, scratch, sizeof scratch)) return problem;
        if (!end || end[1] == 0) break;  // one backslash may end the folder
        name = end + 1;
    }
    return nullptr;
}

namespace {

void remove_made_folders() {
    while (made_folder_count > 0) pc_remove_folder(made_folders[--made_folder_count]);
}

// Makes every folder of the destination path (from the fourth character on,
// past the drive), noting those that were not there; 1 when the folder is
// there afterwards.
bool make_destination() {
    char path[DESTINATION_SIZE];
    std::memcpy(path, destination_path, sizeof path);
    for (int i = 3; i < DESTINATION_SIZE && path[i]; ++i) {
        if (path[i] != '\\') continue;
        path[i] = 0;
        if (pc_make_folder(path) && made_folder_count < MAX_MADE_FOLDERS)
            std::memcpy(made_folders[made_folder_count++], path, DESTINATION_SIZE);
        path[i] = '\\';
    }
    // The root of a drive is always there; DOS gives no attributes for it.
    size_t length = std::strlen(path);
    if (length <= 3) return true;
    path[length - 1] = 0;
    return pc_folder_exists(path);
}

bool destination_file(char* out, size_t size, const char* name) {
    return join(out, size, destination_path, name);
}

// Enter on the folder page: the text must be a folder DOS makes as it is
// written, and the folder must be there or be made.
bool accept_folder(const char* line, int32_t length) {
    if (const char* problem = install_folder_problem(line)) {
        set_note(problem);
        return false;
    }
    std::memcpy(destination_path, line, size_t(length) + 1);
    if (line[length - 1] != '\\') join(destination_path, sizeof destination_path, line, "\\");
    if (!make_destination()) {
        remove_made_folders();
        set_note("This folder cannot be made");
        return false;
    }
    char path[DESTINATION_SIZE + 16];
    replacing = (destination_file(path, sizeof path, PROGRAM.name) && file_exists(path)) ||
                (destination_file(path, sizeof path, INSTALL_INFO.name) && file_exists(path));
    note[0] = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Copying.

void draw_progress(int32_t copied_kib, int32_t archive_kib) {
    int32_t v = copied_kib * PROGRESS_BLOCKS / archive_kib;
    if (v < 0) v = 0;
    if (v > PROGRESS_BLOCKS - 1) v = PROGRESS_BLOCKS - 1;
    static constexpr char block[2] = {char(219), 0};
    while (blocks_drawn < v) {
        draw_text(block, 208 + 8 * blocks_drawn, 242);
        ++blocks_drawn;
        host_present();
    }
}

// Escape (or F12) while the copy runs stops it.
bool stop_asked() { return key_table[KEY_ESCAPE] || quit_requested; }

enum CopyResult { COPY_DONE, COPY_FAILED, COPY_STOPPED };

void fail(const char* what, const char* name) {
    char text[NOTE_SIZE];
    std::snprintf(text, sizeof text, "Cannot %s %s", what, name);
    set_note(text);
    std::snprintf(closing_text, sizeof closing_text, "SETUP: could not %s %s into %s; nothing was installed.\n",
                  what, name, destination_path);
}

// The lines after a complete install in the chosen language, the Russian
// ones in code page 866, DOS's Cyrillic: "The game is installed in FOLDER."
// and "To play, type: DRIVE then CD PATH then MOLVO".
constexpr const char* INSTALLED_TEXTS[2] = {
    "\x88\xA3\xE0\xA0 \xE3\xE1\xE2\xA0\xAD\xAE\xA2\xAB\xA5\xAD\xA0 \xA2 %s.\n"
    "\x97\xE2\xAE\xA1\xEB \xA8\xA3\xE0\xA0\xE2\xEC, \xAD\xA0\xA1\xA5\xE0\xA8\xE2\xA5:  %.2s  \xA7\xA0\xE2\xA5\xAC  CD %s  "
    "\xA7\xA0\xE2\xA5\xAC  MOLVO\n",
    "The game is installed in %s.\nTo play, type:  %.2s  then  CD %s  then  MOLVO\n",
};

// The folder without its closing backslash (the root of a drive keeps it).
void note_installed() {
    char folder[DESTINATION_SIZE];
    std::snprintf(folder, sizeof folder, "%s", destination_path);
    size_t length = std::strlen(folder);
    if (length > 3) folder[length - 1] = 0;
    std::snprintf(closing_text, sizeof closing_text, INSTALLED_TEXTS[current_language == 0 ? 0 : 1], folder, folder,
                  folder + 2);
}

// Copies one file to its temporary name in the destination.
CopyResult copy_file(const InstalledFile& file, uint8_t* buffer, int32_t archive_kib, int32_t& copied_kib) {
    char target[DESTINATION_SIZE + 16];
    int source = pc_file_open(file.source, PC_OPEN_READ);
    if (source < 0) {
        fail("read", file.source);
        return COPY_FAILED;
    }
    int destination = destination_file(target, sizeof target, file.temporary) ? pc_file_create(target) : -1;
    if (destination < 0) {
        pc_file_close(source);
        fail("write", file.name);
        return COPY_FAILED;
    }
    CopyResult result = COPY_DONE;
    for (;;) {
        if (stop_asked()) {
            result = COPY_STOPPED;
            break;
        }
        int32_t got = pc_file_read(source, buffer, COPY_BUFFER_SIZE);
        if (got < 0) {
            fail("read", file.source);
            result = COPY_FAILED;
            break;
        }
        if (got == 0) break;
        // A write that takes fewer bytes is a full disk.
        if (pc_file_write(destination, buffer, got) != got) {
            fail("write", file.name);
            result = COPY_FAILED;
            break;
        }
        copied_kib += got / 1024;
        draw_progress(copied_kib, archive_kib);
    }
    pc_file_close(source);
    pc_file_close(destination);
    return result;
}

bool write_game_inf(const char* setup_folder) {
    char target[DESTINATION_SIZE + 16];
    if (!destination_file(target, sizeof target, INSTALL_INFO.temporary)) return false;
    uint8_t record[GAME_INF_SIZE] = {};
    uint32_t language = uint32_t(current_language);
    for (int i = 0; i < 4; ++i) record[i] = uint8_t(language >> (8 * i));
    std::memcpy(record + 4, setup_folder, std::strlen(setup_folder));
    int file = pc_file_create(target);
    if (file < 0) return false;
    bool written = pc_file_write(file, record, GAME_INF_SIZE) == GAME_INF_SIZE;
    pc_file_close(file);
    return written;
}

void delete_temporaries() {
    char path[DESTINATION_SIZE + 16];
    for (const InstalledFile* file : {&PROGRAM, &ARCHIVE, &INSTALL_INFO})
        if (destination_file(path, sizeof path, file->temporary)) pc_file_delete(path);
}

// The complete files take their names, an old install's files giving way.
bool move_into_place(const InstalledFile& file) {
    char from[DESTINATION_SIZE + 16], to[DESTINATION_SIZE + 16];
    if (!destination_file(from, sizeof from, file.temporary) || !destination_file(to, sizeof to, file.name))
        return false;
    pc_file_delete(to);
    return pc_file_rename(from, to);
}

// Both sources must be there and be measured, whatever the setup type: the
// progress bar stands for the size of the archive in whole KiB.
bool measure_sources(int32_t& archive_kib) {
    for (const InstalledFile* file : {&PROGRAM, &ARCHIVE}) {
        int handle = pc_file_open(file->source, PC_OPEN_READ);
        if (handle < 0) {
            fail("read", file->source);
            return false;
        }
        int32_t size = file_size(handle);
        if (file == &ARCHIVE) archive_kib = size / 1024;
        pc_file_close(handle);
    }
    if (archive_kib < 1) archive_kib = 1;  // an archive below 1 KiB still gives a bar
    return true;
}

CopyResult install_files(const char* setup_folder) {
    int32_t archive_kib = 1;
    if (!measure_sources(archive_kib)) return COPY_FAILED;
    // The source folder must fit the 64-byte field of GAME.INF with its
    // terminating zero, or the installed game would look in a wrong place.
    if (std::strlen(setup_folder) >= size_t(SOURCE_PATH_SIZE)) {
        fail("write", INSTALL_INFO.name);
        return COPY_FAILED;
    }
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[COPY_BUFFER_SIZE]);
    int32_t copied_kib = 0;
    const bool full = setup_type == 1;
    CopyResult result = copy_file(PROGRAM, buffer.get(), archive_kib, copied_kib);
    if (result == COPY_DONE && full) result = copy_file(ARCHIVE, buffer.get(), archive_kib, copied_kib);
    if (result == COPY_DONE && !write_game_inf(setup_folder)) {
        fail("write", INSTALL_INFO.name);
        result = COPY_FAILED;
    }
    if (result == COPY_DONE) {
        for (const InstalledFile* file : {&PROGRAM, &ARCHIVE, &INSTALL_INFO}) {
            if (file == &ARCHIVE && !full) continue;
            if (!move_into_place(*file)) {
                fail("write", file->name);
                result = COPY_FAILED;
                break;
            }
        }
    }
    if (result != COPY_DONE) delete_temporaries();
    return result;
}

void copy_files(const char* setup_folder) {
    blocks_drawn = 0;
    switch (install_files(setup_folder)) {
        case COPY_DONE:
            set_note(replacing ? "The old install was replaced" : "");
            note_installed();
            go_to(INSTALL_COMPLETE);
            break;
        case COPY_FAILED: go_to(INSTALL_ERROR); break;
        case COPY_STOPPED:
            set_note(replacing ? "The old install is as it was" : "Nothing was copied");
            go_to(INSTALL_STOPPED);
            break;
    }
}

// ---------------------------------------------------------------------------
// The pages.

void draw_choice(const char* title, int marker_x, int32_t choice, const char* first, const char* second) {
    draw_title(title);
    draw_text(">", marker_x, 232 + 20 * choice);
    draw_text(first, marker_x + 16, 232);
    draw_text(second, marker_x + 16, 252);
}

void folder_page() {
    draw_title("Installation Directory");
    draw_centred(note, NOTE_ROW);
    char line[TEXT_LINE_SIZE];
    int32_t length = line_length();
    for (int32_t i = 0; i <= length; ++i) line[i] = text_line[i];
    int x = centred_x(length);
    draw_text(line, x, 242);
    draw_text("_", x + 8 * text_cursor, 242);
    if (key_table[KEY_ENTER] && length >= 2) {
        if (accept_folder(line, length)) {
            go_to(INSTALL_LANGUAGE);
        } else {
            // The reason shows at once; the Enter still held does not ask again.
            clear_input();
            clear_key_table();
            redraw_requested = 1;
        }
    } else if (key_table[KEY_ESCAPE]) {
        request_quit();
    }
}

void run_state(const char* setup_folder) {
    switch (installer_state) {
        case INSTALL_FOLDER: folder_page(); break;
        case INSTALL_LANGUAGE:
            draw_choice("Select Language", 276, current_language, "Russian", "English");
            if (key_table[KEY_UP] || key_table[KEY_DOWN]) {
                current_language = current_language ? 0 : 1;
                go_to(INSTALL_LANGUAGE);
            } else if (key_table[KEY_ENTER]) {
                go_to(INSTALL_TYPE);
            } else if (key_table[KEY_ESCAPE] || key_table[KEY_BACKSPACE]) {
                // The folder may be changed: the folders made for this one go.
                remove_made_folders();
                go_to(INSTALL_FOLDER);
            }
            break;
        case INSTALL_TYPE:
            draw_choice("Setup Type", 264, setup_type, "CD install", "Full install");
            if (key_table[KEY_UP] || key_table[KEY_DOWN]) {
                setup_type = setup_type ? 0 : 1;
                go_to(INSTALL_TYPE);
            } else if (key_table[KEY_ENTER]) {
                go_to(INSTALL_COPYING);
            } else if (key_table[KEY_ESCAPE] || key_table[KEY_BACKSPACE]) {
                go_to(INSTALL_LANGUAGE);
            }
            break;
        case INSTALL_COPYING:
            draw_title("Copying files...");
            draw_centred(replacing ? "Replacing the old install" : "Escape stops the copy", NOTE_ROW);
            copy_files(setup_folder);
            break;
        case INSTALL_COMPLETE:
        case INSTALL_ERROR:
        case INSTALL_STOPPED: {
            static constexpr const char* titles[] = {"Setup Complete", "Error", "Setup Stopped"};
            static constexpr const char* texts[] = {"Finish", "File copy error!", "Finish"};
            const int page = int(installer_state - INSTALL_COMPLETE);
            draw_title(titles[page]);
            draw_centred(note, NOTE_ROW);
            draw_centred(texts[page], 242);
            if (key_table[KEY_ENTER] || key_table[KEY_ESCAPE] || key_table[KEY_BACKSPACE]) request_quit();
            break;
        }
        default: break;
    }
}

}  // namespace

void draw_text(const char* text, int x, int y) {
    if (!font_pixels || !text) return;
    int32_t columns = font_width / 8;
    if (columns <= 0) return;
    BlitRect source{0, 0, 8, 16, font_width * 2, font_height, font_pixels};
    BlitRect target{0, y, 8, 16, FRAME_PITCH, FRAME_HEIGHT, frame_buffer};
    for (const char* c = text; *c; ++c, x += 8) {
        int code = static_cast<unsigned char>(*c);
        source.x = (code % columns) * 8;
        source.y = (code / columns) * 16;
        target.x = x;
        // Only whole cells of the sheet, only inside the frame.
        if (source.y + 16 > font_height || x < 0 || y < 0 || x + 8 > FRAME_WIDTH || y + 16 > FRAME_HEIGHT) continue;
        blit(&target, &source, 1);
    }
}

void draw_title(const char* text) { draw_centred(text, 211); }

int run_dos_installer(const char* setup_folder) {
    int32_t width = 0, height = 0;
    if (!image_load("DOS", frame_buffer, FRAME_PITCH, &width, &height, FRAME_WIDTH, FRAME_HEIGHT)) return 0;
    font_pixels = image_load("FONT", nullptr, 0, &font_width, &font_height, 0, 0);
    if (!font_pixels) return 0;
    std::snprintf(setup_folder_copy, sizeof setup_folder_copy, "%s", setup_folder ? setup_folder : "");

    static constexpr char initial[] = "C:\\Games\\Molvo";
    for (size_t i = 0; i < sizeof initial; ++i) text_line[i] = initial[i];
    text_cursor = int32_t(sizeof initial - 1);
    current_language = 0;
    installer_state = INSTALL_FOLDER;
    setup_type = 0;

    std::unique_ptr<uint16_t[]> panel(new uint16_t[PANEL_WIDTH * PANEL_HEIGHT]);
    save_panel(panel.get());
    while (!quit_requested) {
        while (!redraw_requested) {
            poll_mouse();
            wait_for_retrace();
        }
        redraw_requested = 0;
        restore_panel(panel.get());
        run_state(setup_folder_copy);
        host_present();
    }
    // An install that did not complete leaves no folder of its own behind.
    if (installer_state != INSTALL_COMPLETE) remove_made_folders();
    made_folder_count = 0;
    panel.reset();
    image_free(font_pixels);
    font_pixels = nullptr;
    return installer_state == INSTALL_ERROR ? 1 : 0;
}

const char* install_closing_text() { return closing_text; }

void dos_installer_reset() {
    installer_state = INSTALL_FOLDER;
    setup_type = 0;
    if (font_pixels) image_free(font_pixels);
    font_pixels = nullptr;
    font_width = font_height = 0;
    std::memset(destination_path, 0, sizeof destination_path);
    blocks_drawn = 0;
    note[0] = 0;
    closing_text[0] = 0;
    replacing = 0;
    made_folder_count = 0;
}
