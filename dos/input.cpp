// The 60 Hz timer interrupt, the keyboard interrupt with its scan-code
// tables and one-line text field, and the INT 33h mouse.
#include <atomic>

#include "dos/dos_host.h"
#include "dos/pc.h"

// Key codes by set-1 scan code (0x00..0x7F), without and with Shift.
const uint8_t scan_code_table[128] = {
      0, 130,  49,  50,  51,  52,  53,  54,  55,  56,  57,  48,  45,  61, 127, 128,  // 0x00
    113, 119, 101, 114, 116, 121, 117, 105, 111, 112,  91,  93, 129, 132,  97, 115,  // 0x10
    100, 102, 103, 104, 106, 107, 108,  59,  39,  96, 131,  92, 122, 120,  99, 118,  // 0x20
     98, 110, 109,  44,  46,  47, 131,  42, 133,  32,   0, 145, 146, 147, 148, 149,  // 0x30
    150, 151, 152, 153, 154,   0,   0, 138, 140, 135,  45, 139,  53, 141,  43, 137,  // 0x40
    142, 136, 143, 144,   0,   0,   0, 155, 156,   0,   0,   0,   0,   0,   0,   0,  // 0x50
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // 0x60
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // 0x70
};

const uint8_t shifted_scan_code_table[128] = {
      0, 130,  33,  64,  35,  36,  37,  94,  38,  42,  40,  41,  95,  43, 127, 128,  // 0x00
     81,  87,  69,  82,  84,  89,  85,  73,  79,  80, 123, 125, 129, 132,  65,  83,  // 0x10
     68,  70,  71,  72,  74,  75,  76,  58,  34, 126, 131, 124,  90,  88,  67,  86,  // 0x20
     66,  78,  77,  60,  62,  63, 131,  42, 133,  32,   0, 145, 146, 147, 148, 149,  // 0x30
    150, 151, 152, 153, 154,   0,   0, 138, 140, 135,  95, 139,  37, 141,  43, 137,  // 0x40
    142, 136, 143, 144,   0,   0,   0, 155, 156,   0,   0,   0,   0,   0,   0,   0,  // 0x50
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // 0x60
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // 0x70
};

volatile int32_t key_table[256];
volatile char text_line[TEXT_LINE_SIZE];
volatile int32_t text_cursor;
volatile int32_t redraw_requested = 1;
int32_t mouse_present;

namespace {

constexpr int TIMER_VECTOR = 0x08;     // IRQ 0
constexpr int KEYBOARD_VECTOR = 0x09;  // IRQ 1
constexpr uint16_t PIT_CONTROL = 0x43;
constexpr uint16_t PIT_CHANNEL_0 = 0x40;
constexpr uint8_t PIT_CHANNEL_0_SQUARE_WAVE = 0x36;  // channel 0, low then high byte, mode 3, binary
constexpr uint16_t KEYBOARD_DATA = 0x60;

constexpr int MOUSE_VECTOR = 0x33;
constexpr uint32_t BIOS_TIMER_PERIOD = 65536;  // PIT input clocks between two BIOS timer interrupts

PcVector saved_timer_vector;
PcVector saved_keyboard_vector;
int timer_hooked;
int keyboard_hooked;
// PIT input clocks since the BIOS timer handler last ran.
uint32_t bios_clock_residue;
// The keyboard interrupt leaves what the player asked for here until the
// game's own context takes it into input_state. An Escape press holds
// ESCAPE_PRESSED and the input_state.clears it was made under, so that a
// clear_input after it drops it as it drops clicked.
constexpr uint32_t ESCAPE_PRESSED = 1;
std::atomic<uint32_t> escape_press;
// COMMAND_ bits, each set as its key goes up (as the other hosts do).
std::atomic<int32_t> commands_asked;
// The buttons at the last poll: a press is a button that was up then.
int32_t buttons_before;

uint32_t escape_press_under(int32_t clears) { return uint32_t(clears) << 1 | ESCAPE_PRESSED; }

// Escape counts as a right click in the frame that takes it, the keys'
// commands as commands.
void take_key_presses() {
    if (escape_press.exchange(0) == escape_press_under(input_state.clears)) input_state.clicked |= INPUT_RIGHT;
    input_state.commands |= commands_asked.exchange(0);
}

// The interrupt's only writer of commands_asked besides the game's
// exchange, which it cannot interrupt.
void ask_command(int32_t command) {
    commands_asked.store(commands_asked.load(std::memory_order_relaxed) | command, std::memory_order_relaxed);
}

int32_t text_length() {
    int32_t length = 0;
    while (length < TEXT_LINE_SIZE - 1 && text_line[length]) ++length;
    return length;
}

void program_pit(uint16_t divisor) {
    pc_outb(PIT_CONTROL, PIT_CHANNEL_0_SQUARE_WAVE);
    pc_outb(PIT_CHANNEL_0, uint8_t(divisor & 0xFF));
    pc_outb(PIT_CHANNEL_0, uint8_t(divisor >> 8));
}

void mouse_call(PcRegisters* r) { pc_int(MOUSE_VECTOR, r); }

// The real-mode INT 33h vector as DOS keeps it at the bottom of memory.
bool mouse_vector_set() {
    const uint8_t* entry = pc_linear(MOUSE_VECTOR * 4);
    return entry[0] | entry[1] | entry[2] | entry[3];
}

// The BIOS keeps the time of day by its own interrupt, 18.2 times a second:
// it gets every interrupt on which its period of 65536 clocks is complete
// and ends that interrupt itself.
bool bios_timer_due() {
    bios_clock_residue += PIT_DIVISOR;
    if (bios_clock_residue < BIOS_TIMER_PERIOD) return false;
    bios_clock_residue -= BIOS_TIMER_PERIOD;
    return timer_hooked && saved_timer_vector.offset;
}

// The text field's reaction to a key going down.
void edit_text_line(int key) {
    int32_t length = text_length();
    int32_t cursor = text_cursor;
    if (cursor < 0 || cursor > length) cursor = length;
    if (key >= 32 && key <= 126) {
        if (length < TEXT_LINE_MAX) {
            for (int32_t i = length; i > cursor; --i) text_line[i] = text_line[i - 1];
            text_line[cursor] = char(key);
            text_line[length + 1] = 0;
            ++cursor;
        }
    } else if (key == KEY_LEFT) {
        if (cursor > 0) --cursor;
    } else if (key == KEY_RIGHT) {
        if (cursor < length) ++cursor;
    } else if (key == KEY_DELETE) {
        if (cursor < length) {
            for (int32_t i = cursor; i < length; ++i) text_line[i] = text_line[i + 1];
        }
    } else if (key == KEY_BACKSPACE) {
        if (cursor > 0) {
            --cursor;
            for (int32_t i = cursor; i < length; ++i) text_line[i] = text_line[i + 1];
        }
    } else if (key == KEY_HOME) {
        cursor = 0;
    } else if (key == KEY_END) {
        cursor = length;
    }
    text_cursor = cursor;
}

}  // namespace

void timer_interrupt() {
    sb_refill();
    tick_count = tick_count + 1;
    if (bios_timer_due()) pc_chain(saved_timer_vector);
    else pc_outb(PIC1_COMMAND, END_OF_INTERRUPT);
}

void kbd_interrupt() {
    uint8_t scan = pc_inb(KEYBOARD_DATA);
    // The extended-key prefix is ignored: grey keys act as their keypad twins.
    if (scan != 0xE0) {
        int down = !(scan & 0x80);
        int key = key_table[KEY_SHIFT] == 1 ? shifted_scan_code_table[scan & 0x7F] : scan_code_table[scan & 0x7F];
        key_table[key] = down;
        if (down) {
            if (key == KEY_F12) quit_requested = 1;
            // The game's input_state is written in its own context only:
            // the press waits here until host_poll or host_wait takes it.
            if (key == KEY_ESCAPE) escape_press.store(escape_press_under(input_state.clears));
            edit_text_line(key);
            redraw_requested = 1;
        } else if (key == KEY_F5) {
            ask_command(COMMAND_SAVE);
        } else if (key == KEY_F9) {
            ask_command(COMMAND_LOAD);
        }
    }
    pc_outb(PIC1_COMMAND, END_OF_INTERRUPT);
}

int timer_install() {
    saved_timer_vector = pc_get_vector(TIMER_VECTOR);
    timer_hooked = 1;
    bios_clock_residue = 0;
    pc_set_vector(TIMER_VECTOR, pc_own_vector(timer_interrupt));
    program_pit(PIT_DIVISOR);
    return select_vesa_mode();
}

void timer_remove() {
    if (timer_hooked) {
        pc_set_vector(TIMER_VECTOR, saved_timer_vector);
        // Back to the BIOS rate of about 18.2 interrupts a second (divisor 65536).
        program_pit(0);
        timer_hooked = 0;
    }
    PcRegisters r{};
    r.eax = 0x0003;
    pc_int(0x10, &r);
}

int mouse_detect() {
    mouse_present = 0;
    // A zero vector would send the call to address 0000:0000.
    if (!mouse_vector_set()) return 0;
    PcRegisters r{};
    r.eax = 0x0000;  // reset: a driver answers FFFFh
    mouse_call(&r);
    mouse_present = uint16_t(r.eax) == 0xFFFF;
    return mouse_present;
}

void kbd_install() {
    saved_keyboard_vector = pc_get_vector(KEYBOARD_VECTOR);
    keyboard_hooked = 1;
    pc_set_vector(KEYBOARD_VECTOR, pc_own_vector(kbd_interrupt));
    if (!mouse_detect()) return;
    PcRegisters r{};
    r.eax = 0x0002;
    mouse_call(&r);
}

void kbd_remove() {
    if (!keyboard_hooked) return;
    pc_set_vector(KEYBOARD_VECTOR, saved_keyboard_vector);
    keyboard_hooked = 0;
    if (!mouse_present) return;
    PcRegisters r{};
    r.eax = 0x0001;
    mouse_call(&r);
}

namespace {

struct MouseButtons {
    int32_t down;     // now
    int32_t pressed;  // went down since the last poll, whether or not still down
};

// Each button's state and its count of presses from one call (function
// 0005h), so that a press between two polls is never lost nor counted twice.
MouseButtons read_mouse_buttons() {
    MouseButtons buttons{0, 0};
    for (uint32_t button = 0; button < 3; ++button) {
        PcRegisters r{};
        r.eax = 0x0005;
        r.ebx = button;
        mouse_call(&r);
        int32_t bit = 1 << button;
        buttons.down |= int32_t(r.eax) & bit;
        if (uint16_t(r.ebx) != 0) buttons.pressed |= bit;
    }
    return buttons;
}

}  // namespace

void poll_mouse() {
    if (!mouse_present) return;
    PcRegisters r{};
    r.eax = 0x000B;
    mouse_call(&r);
    int32_t x = input_state.pointer_x + int16_t(uint16_t(r.ecx));
    int32_t y = input_state.pointer_y + int16_t(uint16_t(r.edx));
    input_state.pointer_x = x < 0 ? 0 : x > FRAME_WIDTH - 1 ? FRAME_WIDTH - 1 : x;
    input_state.pointer_y = y < 0 ? 0 : y > FRAME_HEIGHT - 1 ? FRAME_HEIGHT - 1 : y;
    // As on the other hosts, a button still down after clear_input is not
    // held again, nor pressed again, until it goes down anew. A press that
    // came and went between two polls (a quick tap; DOSBox hands over a
    // click's press and release together) is held for this frame and let
    // go on the next, as the other hosts see a click.
    MouseButtons buttons = read_mouse_buttons();
    int32_t pressed = (buttons.down & ~buttons_before) | buttons.pressed;
    buttons_before = buttons.down;
    input_state.clicked |= pressed;
    input_state.held = (input_state.held | pressed) & (buttons.down | buttons.pressed);
}

int32_t host_poll() {
    poll_mouse();
    take_key_presses();
    int32_t tick = tick_count;
    sb_drain_silent(tick);
    return tick;
}

int32_t host_wait() {
    int32_t tick = wait_for_retrace();
    take_key_presses();
    return tick;
}

void dos_input_reset() {
    for (auto& c : text_line) c = 0;
    text_cursor = 0;
    redraw_requested = 1;
    saved_timer_vector = PcVector{};
    saved_keyboard_vector = PcVector{};
    timer_hooked = 0;
    keyboard_hooked = 0;
    bios_clock_residue = 0;
    escape_press.store(0);
    commands_asked.store(0);
    buttons_before = 0;
    clear_key_table();
    mouse_present = 0;
}

void clear_key_table() {
    for (auto& key : key_table) key = 0;
}
