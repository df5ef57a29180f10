// VESA mode 0111h: 640x480 in the frame buffer's own 5-6-5 pixels, so a
// present copies pixels unchanged. Only what the core drew since the last
// present goes out (the video's rectangle, the pointer, a button), through
// the card's linear frame buffer where it offers one (VBE 2.0), else
// through the 64 KiB window A, moved only when the next bytes lie outside
// it, to a position as close below them as the window's granularity allows.
#include <cstring>

#include "core/host.h"
#include "dos/dos_host.h"
#include "dos/pc.h"

VesaScreen vesa_screen;

namespace {

// The fields of the VBE mode information block (function 4F01h) that the
// present relies on.
constexpr int MODE_INFO_SIZE = 256;
constexpr int MODE_ATTRIBUTES = 0;      // word; bit 0: the mode works on this adapter
constexpr uint16_t MODE_LINEAR = 0x80;  // bit 7: a linear frame buffer (VBE 2.0)
constexpr int WINDOW_A_ATTRIBUTES = 2;  // byte; bit 0 the window exists, bit 2 it is writable
constexpr int WINDOW_GRANULARITY = 4;   // word, KiB
constexpr int WINDOW_SIZE = 6;          // word, KiB
constexpr int WINDOW_A_SEGMENT = 8;     // word
constexpr int BYTES_PER_LINE = 16;      // word
constexpr int PHYSICAL_BASE = 40;       // dword: the linear frame buffer's address (VBE 2.0)
constexpr uint16_t VBE_OK = 0x004F;
constexpr uint16_t LINEAR_MODE_BIT = 0x4000;
constexpr uint16_t WINDOW_SEGMENT = VGA_WINDOW >> 4;
constexpr int32_t WINDOW_KIB = BANK_BYTES / 1024;

uint16_t word_at(const uint8_t* info, int offset) { return uint16_t(info[offset] | info[offset + 1] << 8); }
uint32_t dword_at(const uint8_t* info, int offset) {
    return uint32_t(word_at(info, offset)) | uint32_t(word_at(info, offset + 2)) << 16;
}

uint16_t vbe_call(PcRegisters* r) {
    pc_int(0x10, r);
    return uint16_t(r->eax);
}

// The window, which every card must have: a linear frame buffer is used
// only when the card also switches to it.
bool window_usable(const uint8_t* info) {
    uint16_t granularity = word_at(info, WINDOW_GRANULARITY);
    return (info[WINDOW_A_ATTRIBUTES] & 0x05) == 0x05 && word_at(info, WINDOW_A_SEGMENT) == WINDOW_SEGMENT &&
           word_at(info, WINDOW_SIZE) >= WINDOW_KIB &&
           // The window must be able to start on every 64 KiB of display memory.
           granularity > 0 && granularity <= WINDOW_KIB && WINDOW_KIB % granularity == 0;
}

// Checks the mode information of mode 0111h against what host_present
// needs: the window, or a linear frame buffer, and lines no shorter than
// the frame's (longer ones are fine).
int check_mode_info(const uint8_t* info, VesaScreen& screen) {
    const uint16_t attributes = word_at(info, MODE_ATTRIBUTES);
    if (!(attributes & 1)) return VESA_NO_MODE;
    screen.linear_address = attributes & MODE_LINEAR ? dword_at(info, PHYSICAL_BASE) : 0;
    screen.window = window_usable(info);
    if (!screen.window && !screen.linear_address) return VESA_NO_WINDOW;
    if (word_at(info, BYTES_PER_LINE) < FRAME_PITCH) return VESA_WRONG_PITCH;
    screen.granularity = int32_t(word_at(info, WINDOW_GRANULARITY)) * 1024;
    screen.pitch = word_at(info, BYTES_PER_LINE);
    return VESA_READY;
}

int read_mode_info(VesaScreen& screen) {
    uint16_t segment = 0, selector = 0;
    if (!pc_dos_alloc(MODE_INFO_SIZE / 16, &segment, &selector)) return VESA_NO_MEMORY;
    uint8_t* info = pc_linear(uint32_t(segment) * 16);
    std::memset(info, 0, MODE_INFO_SIZE);
    PcRegisters r{};
    r.eax = 0x4F01;
    r.ecx = VESA_MODE;
    r.es = segment;
    r.edi = 0;
    int result = vbe_call(&r) == VBE_OK ? check_mode_info(info, screen) : VESA_NO_MODE;
    pc_dos_free(selector);
    return result;
}

// bit 15 clear: the BIOS clears display memory.
bool switch_mode(uint16_t mode) {
    PcRegisters r{};
    r.eax = 0x4F02;
    r.ebx = mode;
    return vbe_call(&r) == VBE_OK;
}

// Moves window A to a position, in steps of its granularity.
void set_vesa_window(int32_t position) {
    PcRegisters r{};
    r.eax = 0x4F05;
    r.ebx = 0x0000;  // set the position of window A
    r.edx = uint32_t(position);
    pc_int(0x10, &r);
}

// Copies count bytes to display memory from offset on through window A,
// moving it only when offset lies outside it.
void copy_through_window(uint32_t offset, const uint8_t* source, uint32_t count) {
    uint8_t* window = pc_linear(VGA_WINDOW);
    VesaScreen& s = vesa_screen;
    while (count > 0) {
        if (s.window_start < 0 || offset < uint32_t(s.window_start) ||
            offset >= uint32_t(s.window_start) + uint32_t(BANK_BYTES)) {
            const uint32_t start = offset - offset % uint32_t(s.granularity);
            set_vesa_window(int32_t(start / uint32_t(s.granularity)));
            s.window_start = int32_t(start);
        }
        const uint32_t inside = uint32_t(s.window_start) + uint32_t(BANK_BYTES) - offset;
        const uint32_t chunk = count < inside ? count : inside;
        std::memcpy(window + (offset - uint32_t(s.window_start)), source, chunk);
        offset += chunk;
        source += chunk;
        count -= chunk;
    }
}

// A run of display memory from a run of the frame buffer.
void copy_to_screen(uint32_t offset, const uint8_t* source, uint32_t count) {
    if (vesa_screen.linear) std::memcpy(vesa_screen.linear + offset, source, count);
    else copy_through_window(offset, source, count);
}

void present_rect(const FrameArea& rect) {
    const uint8_t* frame = reinterpret_cast<const uint8_t*>(frame_buffer);
    const uint32_t row_bytes = uint32_t(rect.width) * 2;
    const uint32_t pitch = uint32_t(vesa_screen.pitch);
    // Whole lines of a screen as wide as the frame are one run.
    if (row_bytes == pitch) {
        const uint32_t start = uint32_t(rect.y) * FRAME_PITCH;
        copy_to_screen(start, frame + start, row_bytes * uint32_t(rect.height));
        return;
    }
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y)
        copy_to_screen(uint32_t(y) * pitch + uint32_t(rect.x) * 2,
                       frame + uint32_t(y) * FRAME_PITCH + uint32_t(rect.x) * 2, row_bytes);
}

}  // namespace

int select_vesa_mode() {
    VesaScreen screen{};
    int result = read_mode_info(screen);
    if (result != VESA_READY) return result;
    // The linear frame buffer where the card switches to it, else the window.
    const bool linear = screen.linear_address != 0 && switch_mode(VESA_MODE | LINEAR_MODE_BIT);
    if (!linear && !screen.window) return VESA_NO_WINDOW;
    if (!linear && !switch_mode(VESA_MODE)) return VESA_SWITCH_FAILED;
    screen.linear = linear ? pc_linear(screen.linear_address) : nullptr;
    screen.window_start = -1;  // unknown until the first move
    vesa_screen = screen;
    // The switch cleared display memory: all of the frame goes out first.
    frame_changed(0, 0, FRAME_WIDTH, FRAME_HEIGHT);
    return VESA_READY;
}

const char* vesa_failure_message(int result) {
    switch (result) {
        case VESA_NO_MEMORY: return "Not enough conventional memory to ask the VESA BIOS for mode 0111h.\n";
        case VESA_NO_MODE:
            return "This game needs a VESA video card with mode 0111h (640x480, 65536 colours).\n";
        case VESA_NO_WINDOW:
            return "The VESA mode 0111h of this video card has no writable 64 KiB window A at segment A000h.\n";
        case VESA_WRONG_PITCH:
            return "The VESA mode 0111h of this video card has fewer than 1280 bytes per line.\n";
        case VESA_SWITCH_FAILED: return "The video card did not switch to VESA mode 0111h (640x480, 65536 colours).\n";
        default: return "";
    }
}

void host_present() {
    FrameChanges changes = frame_take_changes();
    for (int32_t i = 0; i < changes.count; ++i) present_rect(changes.rects[i]);
}

int32_t wait_for_retrace() {
    while (pc_inb(VGA_STATUS_PORT) & 0x08) {
    }
    while (!(pc_inb(VGA_STATUS_PORT) & 0x08)) {
    }
    return tick_count;
}

void dos_vesa_reset() { vesa_screen = VesaScreen{}; }
