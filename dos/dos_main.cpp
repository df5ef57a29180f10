// The DOS entry: installer or game, GAME.INF, and giving the machine back.
#include <cstdio>
#include <cstring>

#include "core/game.h"
#include "core/host.h"
#include "dos/dos_host.h"
#include "dos/pc.h"

char program_path[PROGRAM_PATH_SIZE];
char installation_source_path[SOURCE_PATH_SIZE];

namespace {

constexpr char NO_MOUSE_MESSAGE[] =
    "No mouse driver found. Load the mouse driver (for example MOUSE.COM) and run the game again.\n";

constexpr char HELP_TEXT[] =
    "MOLVO: the adventure game Pellwick for DOS.\n"
    "\n"
    "  MOLVO          plays the game: GAME1.WAD from this folder, or from the CD\n"
    "                 that the installer wrote into GAME.INF\n"
    "  MOLVO -setup   installs the game (as SETUP.EXE does)\n"
    "  MOLVO /?       this text (also -? or -h)\n"
    "\n"
    "The PC needs a 386 or later with 8 MB of memory, DOS with HIMEM.SYS and no\n"
    "EMM386, a VESA video card with mode 0111h (640x480, 65536 colours) and a\n"
    "mouse driver. For sound: a Sound Blaster and its BLASTER variable, for\n"
    "example SET BLASTER=A220 I5 D1 H5 T6.\n"
    "\n"
    "Keys: Escape goes back, F5 saves, F9 loads the saved game, F12 ends the game.\n";

bool asks_for_help(const char* argument) {
    return argument && (std::strcmp(argument, "/?") == 0 || std::strcmp(argument, "-?") == 0 ||
                        std::strcmp(argument, "-h") == 0);
}

void shutdown_machine() {
    kbd_remove();
    timer_remove();
}

void report_damaged_archive() {
    char text[SOURCE_PATH_SIZE + 96];  // room for the installation source, EN and the message
    std::snprintf(text, sizeof text, "%s is damaged: its directory does not match the file. Copy it again.\n",
                  game_archive_path());
    pc_print(text);
}

}  // namespace

int is_setup_name(char* path) {
    // DOS always starts a program by its full path; a path without a
    // backslash names no folder and is left alone.
    char* backslash = std::strrchr(path, '\\');
    if (!backslash) return 0;
    for (char* c = backslash + 1; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
    // The folder stays, without the backslash before the name.
    *backslash = 0;
    return std::strncmp(backslash + 1, "setup", 5) == 0;
}

int read_game_inf() {
    int file = pc_file_open("GAME.INF", PC_OPEN_READ);
    if (file < 0) return 0;
    uint8_t language[4];
    if (pc_file_read(file, language, 4) == 4) {
        // A little-endian number, as the installer writes it; only 0 and 1
        // are languages, anything else is a damaged file.
        bool english = language[0] == 1 && language[1] == 0 && language[2] == 0 && language[3] == 0;
        current_language = english ? 1 : 0;
        char path[SOURCE_PATH_SIZE];
        int32_t got = pc_file_read(file, path, SOURCE_PATH_SIZE);
        if (got > 0) std::memcpy(installation_source_path, path, size_t(got));
    }
    pc_file_close(file);
    // A path that fills the whole field has no terminating zero of its own.
    installation_source_path[SOURCE_PATH_SIZE - 1] = 0;
    return 1;
}

int dos_main(int argc, char** argv) {
    // Still in text mode, before the machine is taken over.
    for (int i = 1; i < argc; ++i)
        if (asks_for_help(argv[i])) {
            pc_print(HELP_TEXT);
            return 0;
        }
    int display = timer_install();
    if (display != VESA_READY) {
        // Back to text mode first, so that the message can be read.
        timer_remove();
        pc_print(vesa_failure_message(display));
        return 1;
    }
    kbd_install();

    std::snprintf(program_path, sizeof program_path, "%s", argc > 0 && argv[0] ? argv[0] : "");
    int setup = is_setup_name(program_path);
    for (int i = 1; !setup && i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "-setup") == 0) setup = 1;

    // The installer is worked by the keyboard alone; the game needs the mouse.
    if (!setup && !mouse_present) {
        shutdown_machine();
        pc_print(NO_MOUSE_MESSAGE);
        return 1;
    }
    if (setup) {
        int failed = run_dos_installer(program_path);
        shutdown_machine();
        pc_print(install_closing_text());
        return failed;
    }
    read_game_inf();
    game_prepare(current_language);
    GameEnd end = game_run();
    shutdown_machine();
    pc_print(sb_check_report());
    if (end == GameEnd::DATA_DAMAGED) {
        report_damaged_archive();
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Host operations that belong to no device.

void request_quit() { quit_requested = 1; }

void sound_lock() {}
void sound_unlock() {}

int32_t read_user_file(const char* name, void* buffer, int32_t size) {
    if (!name || size < 0) return -1;
    int file = pc_file_open(name, PC_OPEN_READ);
    if (file < 0) return -1;
    int32_t got = size > 0 ? pc_file_read(file, buffer, size) : 0;
    pc_file_close(file);
    return got < 0 ? 0 : got;
}

// Why the latest write failed: DOS writes fewer bytes than asked on a full disk.
static int32_t latest_write_failure = USER_FILE_FAILED;

int write_user_file(const char* name, const void* buffer, int32_t size) {
    latest_write_failure = USER_FILE_FAILED;
    if (!name || size < 0) return 0;
    int file = pc_file_create(name);
    if (file < 0) return 0;
    int32_t written = size > 0 ? pc_file_write(file, buffer, size) : 0;
    pc_file_close(file);
    if (written >= 0 && written < size) latest_write_failure = USER_FILE_DISK_FULL;
    return written == size ? 1 : 0;
}

// Written at once: write_user_file's result is all there is to know.
int user_file_written(const char*) { return 0; }

int32_t user_file_failure(const char*) { return latest_write_failure; }

// The DOS build keeps one slot without a time.
int host_local_time(HostTime*) { return 0; }

int ask_for_disc(int disc) {
    shutdown_machine();
    char text[64];
    std::snprintf(text, sizeof text, "Please insert CD %d and run the game again.\n", disc);
    pc_print(text);
    pc_exit(0);
}

void install_source_path(char* buffer) {
    if (!buffer) return;
    std::snprintf(buffer, 256, "%s", installation_source_path);
}

void dos_host_reset() {
    std::memset(program_path, 0, sizeof program_path);
    std::memset(installation_source_path, 0, sizeof installation_source_path);
    dos_vesa_reset();
    frame_take_changes();
    dos_input_reset();
    dos_blaster_reset();
    dos_installer_reset();
    dos_files_reset();
}
