// The DOS installer: a keyboard-driven form over the "DOS" picture that
// copies the program (as MOLVO.EXE) and, for a full install, the archive,
// then writes GAME.INF into the destination folder.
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
constexpr int32_t COPY_BUFFER_SIZE = 65536;
constexpr int DESTINATION_SIZE = 64;
constexpr int PROGRESS_BLOCKS = 28;

struct FileToCopy {
    const char* source;
    const char* destination;
};
constexpr FileToCopy file_list[2] = {{"SETUP.EXE", "MOLVO.EXE"}, {"GAME1.WAD", "GAME1.WAD"}};

uint16_t* font_pixels;
int32_t font_width, font_height;
char destination_path[DESTINATION_SIZE];
char setup_folder_copy[PROGRAM_PATH_SIZE];
int32_t blocks_drawn;

int32_t line_length() {
    int32_t length = 0;
    while (length < TEXT_LINE_SIZE - 1 && text_line[length]) ++length;
    return length;
}

int centred_x(int32_t length) { return (PANEL_WIDTH - 8 * length) / 2 + PANEL_X; }

void go_to(int32_t state) {
    clear_input();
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

void make_folders() {
    char path[DESTINATION_SIZE];
    std::memcpy(path, destination_path, sizeof path);
    for (int i = 3; i < DESTINATION_SIZE && path[i]; ++i) {
        if (path[i] != '\\') continue;
        path[i] = 0;
        pc_make_folder(path);
        path[i] = '\\';
    }
}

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

// Copies one entry of the file list; false when a file does not open or
// the destination does not take every byte (a full disk).
bool copy_file(const FileToCopy& entry, uint8_t* buffer, int32_t archive_kib, int32_t& copied_kib) {
    char target[DESTINATION_SIZE + 16];
    if (!join(target, sizeof target, destination_path, entry.destination)) return false;
    int source = pc_file_open(entry.source, PC_OPEN_READ);
    if (source < 0) return false;
    int destination = pc_file_create(target);
    if (destination < 0) {
        pc_file_close(source);
        return false;
    }
    bool written = true;
    for (;;) {
        int32_t got = pc_file_read(source, buffer, COPY_BUFFER_SIZE);
        if (got <= 0) break;
        if (pc_file_write(destination, buffer, got) != got) {
            written = false;
            break;
        }
        copied_kib += got / 1024;
        draw_progress(copied_kib, archive_kib);
    }
    pc_file_close(source);
    pc_file_close(destination);
    return written;
}

bool write_game_inf(const char* setup_folder) {
    char target[DESTINATION_SIZE + 16];
    if (!join(target, sizeof target, destination_path, "GAME.INF")) return false;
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

void copy_files(const char* setup_folder) {
    blocks_drawn = 0;
    int32_t archive_size = -1;
    bool sources = true;
    for (const FileToCopy& entry : file_list) {
        int handle = pc_file_open(entry.source, PC_OPEN_READ);
        if (handle < 0) {
            sources = false;
            continue;
        }
        int32_t size = file_size(handle);
        if (&entry == &file_list[1]) archive_size = size;
        pc_file_close(handle);
    }
    // The source folder must fit the 64-byte field of GAME.INF with its
    // terminating zero, or the installed game would look in a wrong place.
    if (!sources || std::strlen(setup_folder) >= size_t(SOURCE_PATH_SIZE)) {
        installer_state = INSTALL_ERROR;
    } else {
        int32_t archive_kib = archive_size / 1024;
        if (archive_kib < 1) archive_kib = 1;  // an archive below 1 KiB still gives a bar
        make_folders();
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[COPY_BUFFER_SIZE]);
        int32_t copied_kib = 0;
        for (int i = 0; i <= (setup_type == 1 ? 1 : 0); ++i) {
            if (!copy_file(file_list[i], buffer.get(), archive_kib, copied_kib)) {
                installer_state = INSTALL_ERROR;
                break;
            }
        }
        if (!write_game_inf(setup_folder)) installer_state = INSTALL_ERROR;
    }
    clear_input();
    redraw_requested = 1;
    if (installer_state != INSTALL_ERROR) installer_state = INSTALL_COMPLETE;
}

void draw_choice(const char* title, int marker_x, int32_t choice, const char* first, const char* second) {
    draw_title(title);
    draw_text(">", marker_x, 232 + 20 * choice);
    draw_text(first, marker_x + 16, 232);
    draw_text(second, marker_x + 16, 252);
}

void run_state(const char* setup_folder) {
    switch (installer_state) {
        case INSTALL_FOLDER: {
            draw_title("Installation Directory");
            char line[TEXT_LINE_SIZE];
            int32_t length = line_length();
            for (int32_t i = 0; i <= length; ++i) line[i] = text_line[i];
            int x = centred_x(length);
            draw_text(line, x, 242);
            draw_text("_", x + 8 * text_cursor, 242);
            if (key_table[KEY_ENTER] && length >= 2) {
                std::memcpy(destination_path, line, size_t(length) + 1);
                if (line[length - 1] != '\\') join(destination_path, sizeof destination_path, line, "\\");
                go_to(INSTALL_LANGUAGE);
            } else if (key_table[KEY_ESCAPE]) {
                request_quit();
            }
            break;
        }
        case INSTALL_LANGUAGE:
            draw_choice("Select Language", 276, current_language, "Russian", "English");
            if (key_table[KEY_UP] || key_table[KEY_DOWN]) {
                current_language = current_language ? 0 : 1;
                go_to(INSTALL_LANGUAGE);
            } else if (key_table[KEY_ENTER]) {
                go_to(INSTALL_TYPE);
            } else if (key_table[KEY_ESCAPE] || key_table[KEY_BACKSPACE]) {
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
            copy_files(setup_folder);
            break;
        case INSTALL_COMPLETE:
        case INSTALL_ERROR: {
            bool done = installer_state == INSTALL_COMPLETE;
            draw_title(done ? "Setup Complete" : "Error");
            const char* text = done ? "Finish" : "File copy error!";
            draw_text(text, centred_x(int32_t(std::strlen(text))), 242);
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

void draw_title(const char* text) {
    draw_text(text, centred_x(int32_t(std::strlen(text))), 211);
}

void run_dos_installer(const char* setup_folder) {
    int32_t width = 0, height = 0;
    if (!image_load("DOS", frame_buffer, FRAME_PITCH, &width, &height, FRAME_WIDTH, FRAME_HEIGHT)) return;
    font_pixels = image_load("FONT", nullptr, 0, &font_width, &font_height, 0, 0);
    if (!font_pixels) return;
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
    panel.reset();
    image_free(font_pixels);
    font_pixels = nullptr;
}

void dos_installer_reset() {
    installer_state = INSTALL_FOLDER;
    setup_type = 0;
    if (font_pixels) image_free(font_pixels);
    font_pixels = nullptr;
    font_width = font_height = 0;
    std::memset(destination_path, 0, sizeof destination_path);
    blocks_drawn = 0;
}
