// The DOS host: entry, VESA display, timer, keyboard and mouse, Sound
// Blaster output and the installer. It reaches the PC only through
// dos/pc.h and the game only through core/host.h and the core's headers.
#pragma once

#include <cstdint>

#include "core/host.h"

// ---------------------------------------------------------------------------
// Entry and shutdown.

// The program's main function: installer or game, then the machine back
// to the BIOS (vectors, timer rate, text mode 3). Returns 0, or 1 after a
// message when the PC lacks what the program needs (the VESA mode, or a
// mouse driver for the game), when the archive is damaged, or when an
// install failed. /?, -? or -h prints what the program needs
// and its options, touches nothing else and returns 0.
int dos_main(int argc, char** argv);

// Lower-cases the name after the last backslash and cuts the path there;
// true when the name begins with "setup". The buffer is left holding the
// program's own folder without a trailing backslash. A path without a
// backslash gives false and is left as it was.
int is_setup_name(char* path);

constexpr int PROGRAM_PATH_SIZE = 256;
constexpr int SOURCE_PATH_SIZE = 64;
extern char program_path[PROGRAM_PATH_SIZE];
// The installation source folder from GAME.INF (always zero-terminated).
extern char installation_source_path[SOURCE_PATH_SIZE];

// Reads GAME.INF from the current directory into current_language and
// installation_source_path; 1 when the file opened.
int read_game_inf();

// ---------------------------------------------------------------------------
// VESA display.

constexpr uint16_t VESA_MODE = 0x0111;  // 640x480, 65536 colours
constexpr uint32_t VGA_WINDOW = 0xA0000;
constexpr int32_t BANK_BYTES = 65536;
constexpr uint16_t VGA_STATUS_PORT = 0x3DA;

enum VesaResult : int {
    VESA_READY = 0,
    VESA_NO_MEMORY,      // no conventional memory for the mode information
    VESA_NO_MODE,        // mode 0111h is not there
    VESA_NO_WINDOW,      // neither a linear frame buffer nor a writable 64 KiB window A at A000h
    VESA_WRONG_PITCH,    // a line is shorter than 1280 bytes
    VESA_SWITCH_FAILED,  // the mode switch itself failed
};

// How the mode reaches display memory, from its mode information.
struct VesaScreen {
    uint32_t linear_address;  // the linear frame buffer's physical address; 0: none offered
    uint8_t* linear;          // where the program writes it; nullptr: through window A
    bool window;              // window A is usable
    int32_t granularity;      // bytes by which window A moves
    int32_t pitch;            // bytes from one line of display memory to the next
    int32_t window_start;     // the display memory byte at window A's start; -1 unknown
};
extern VesaScreen vesa_screen;

// Reads the information of mode 0111h (VBE 4F01h), checks that the frame can
// go out through its linear frame buffer or window A, and switches to the
// mode (4F02h), with the linear frame buffer where the card offers it.
int select_vesa_mode();
// The text the program prints for a result other than VESA_READY.
const char* vesa_failure_message(int result);
// Waits for the start of the next vertical retrace; returns tick_count.
int32_t wait_for_retrace();

// ---------------------------------------------------------------------------
// Timer, keyboard and mouse.

enum KeyCode : int {
    KEY_BACKSPACE = 127,
    KEY_TAB = 128,
    KEY_ENTER = 129,
    KEY_ESCAPE = 130,
    KEY_SHIFT = 131,
    KEY_CTRL = 132,
    KEY_ALT = 133,
    KEY_PAGE_UP = 135,
    KEY_PAGE_DOWN = 136,
    KEY_END = 137,
    KEY_HOME = 138,
    KEY_LEFT = 139,
    KEY_UP = 140,
    KEY_RIGHT = 141,
    KEY_DOWN = 142,
    KEY_INSERT = 143,
    KEY_DELETE = 144,
    KEY_F1 = 145,
    KEY_F5 = 149,
    KEY_F9 = 153,
    KEY_F11 = 155,
    KEY_F12 = 156,
};

extern const uint8_t scan_code_table[128];
extern const uint8_t shifted_scan_code_table[128];

// 1 while the key with that code is down, written by the keyboard interrupt.
extern volatile int32_t key_table[256];
// Every key counts as up (the installer, as it goes to another page).
void clear_key_table();

constexpr int TEXT_LINE_SIZE = 32;
constexpr int TEXT_LINE_MAX = 28;
extern volatile char text_line[TEXT_LINE_SIZE];
extern volatile int32_t text_cursor;
extern volatile int32_t redraw_requested;

constexpr uint16_t PIT_DIVISOR = 0x4DAE;  // 1193182 / 19886: 60 interrupts a second

// The two interrupt controllers: the first takes IRQ 0-7, the second
// IRQ 8-15 through the first's line 2; an interrupt handler ends with
// END_OF_INTERRUPT to each controller its line passed through.
constexpr uint16_t PIC1_COMMAND = 0x20, PIC1_DATA = 0x21;
constexpr uint16_t PIC2_COMMAND = 0xA0, PIC2_DATA = 0xA1;
constexpr uint8_t END_OF_INTERRUPT = 0x20;

// Hooks IRQ 0, programs the PIT for 60 Hz and selects the VESA mode;
// returns the result of select_vesa_mode.
int timer_install();
// Puts the IRQ 0 vector back, returns the PIT to the BIOS rate and sets text mode 3.
void timer_remove();
// Hooks IRQ 1, looks for the mouse driver and hides its pointer.
void kbd_install();
// Puts the IRQ 1 vector back and shows the driver's pointer.
void kbd_remove();
// 1 when the INT 33h vector is set and the driver answers its reset with
// FFFFh; until then, and without a driver, INT 33h is never called.
extern int32_t mouse_present;
int mouse_detect();
void poll_mouse();
void timer_interrupt();
void kbd_interrupt();

// ---------------------------------------------------------------------------
// Sound Blaster.

constexpr int32_t RING_SAMPLES = 4096;
constexpr int32_t DSP_WAIT_POLLS = 65536;  // status reads before a DSP transfer gives up

extern int32_t sb_port, sb_dma, sb_hdma, sb_irq, sb_bits;
extern volatile int32_t sb_ready;
extern uint32_t dma_buffer;
extern int32_t dma_buffer_size;
extern int32_t fill_position;

void sb_init();
void sb_shutdown();
void sb_refill();
// Without a card nothing pulls the mixer: between audio_open and audio_close
// the game loop drains it at the real rate by the tick, so sounds end when
// they would have ended. The timer interrupt never mixes then.
void sb_drain_silent(int32_t tick);
// The line that told why the card was stopped at start, "" when it plays.
const char* sb_check_report();
// 1 when the byte was taken, 0 when the DSP stayed busy.
int dsp_write(uint8_t value);
// The byte, or -1 when none came.
int dsp_read();
void dsp_delay(int n);
void dma_program(uint32_t address, int32_t size);
int32_t dma_play_position();

// ---------------------------------------------------------------------------
// Installer.

enum InstallerState : int32_t {
    INSTALL_FOLDER = 0,
    INSTALL_LANGUAGE = 1,
    INSTALL_TYPE = 2,
    INSTALL_COPYING = 3,
    INSTALL_COMPLETE = 4,
    INSTALL_ERROR = 5,
    INSTALL_STOPPED = 6,  // Escape or F12 during the copy: nothing installed
};

constexpr int GAME_INF_SIZE = 68;
extern int32_t installer_state;
extern int32_t setup_type;

// Runs the form until it ends; 1 when an install failed, else 0. The
// program then prints install_closing_text in text mode: why the install
// failed (and ends with exit code 1), where the game was installed and how
// to start it, or nothing after Escape.
int run_dos_installer(const char* setup_folder);
const char* install_closing_text();
// Why DOS would not make the folder as written (a name longer than 8.3,
// spaces, characters DOS does not allow, a device name), or nullptr. The
// folder begins with a drive ("C:" or "C:\...") and may end in a backslash.
const char* install_folder_problem(const char* folder);
void draw_text(const char* text, int x, int y);
void draw_title(const char* text);

// Every piece of DOS host state back to its value at load (tests).
void dos_host_reset();
void dos_vesa_reset();
void dos_input_reset();
void dos_blaster_reset();
void dos_installer_reset();
void dos_files_reset();
