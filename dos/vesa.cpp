// VESA mode 0111h: the frame buffer goes out unchanged through the 64 KiB
// window A, ten window positions a frame.
#include <cstring>

#include "dos/dos_host.h"
#include "dos/pc.h"

int32_t vesa_granularity_kib = 64;

namespace {

// The fields of the VBE mode information block (function 4F01h) that the
// straight copy relies on.
constexpr int MODE_INFO_SIZE = 256;
constexpr int MODE_ATTRIBUTES = 0;   // word; bit 0: the mode works on this adapter
constexpr int WINDOW_A_ATTRIBUTES = 2;  // byte; bit 0 the window exists, bit 2 it is writable
constexpr int WINDOW_GRANULARITY = 4;   // word, KiB
constexpr int WINDOW_SIZE = 6;          // word, KiB
constexpr int WINDOW_A_SEGMENT = 8;     // word
constexpr int BYTES_PER_LINE = 16;      // word
constexpr uint16_t VBE_OK = 0x004F;
constexpr uint16_t WINDOW_SEGMENT = VGA_WINDOW >> 4;
constexpr int32_t BANK_KIB = BANK_BYTES / 1024;

uint16_t word_at(const uint8_t* info, int offset) { return uint16_t(info[offset] | info[offset + 1] << 8); }

uint16_t vbe_call(PcRegisters* r) {
    pc_int(0x10, r);
    return uint16_t(r->eax);
}

// Checks the mode information of mode 0111h against what host_present needs.
int check_mode_info(const uint8_t* info) {
    if (!(word_at(info, MODE_ATTRIBUTES) & 1)) return VESA_NO_MODE;
    uint16_t granularity = word_at(info, WINDOW_GRANULARITY);
    bool window_usable = (info[WINDOW_A_ATTRIBUTES] & 0x05) == 0x05 &&
                         word_at(info, WINDOW_A_SEGMENT) == WINDOW_SEGMENT &&
                         word_at(info, WINDOW_SIZE) >= BANK_KIB &&
                         // Each 64 KiB bank must start on a window position.
                         granularity > 0 && granularity <= BANK_KIB && BANK_KIB % granularity == 0;
    if (!window_usable) return VESA_NO_WINDOW;
    if (word_at(info, BYTES_PER_LINE) != FRAME_PITCH) return VESA_WRONG_PITCH;
    vesa_granularity_kib = granularity;
    return VESA_READY;
}

int read_mode_info() {
    uint16_t segment = 0, selector = 0;
    if (!pc_dos_alloc(MODE_INFO_SIZE / 16, &segment, &selector)) return VESA_NO_MEMORY;
    uint8_t* info = pc_linear(uint32_t(segment) * 16);
    std::memset(info, 0, MODE_INFO_SIZE);
    PcRegisters r{};
    r.eax = 0x4F01;
    r.ecx = VESA_MODE;
    r.es = segment;
    r.edi = 0;
    int result = vbe_call(&r) == VBE_OK ? check_mode_info(info) : VESA_NO_MODE;
    pc_dos_free(selector);
    return result;
}

}  // namespace

int select_vesa_mode() {
    int result = read_mode_info();
    if (result != VESA_READY) return result;
    PcRegisters r{};
    r.eax = 0x4F02;
    r.ebx = VESA_MODE;  // bit 14 clear: banked; bit 15 clear: display memory cleared
    return vbe_call(&r) == VBE_OK ? VESA_READY : VESA_SWITCH_FAILED;
}

const char* vesa_failure_message(int result) {
    switch (result) {
        case VESA_NO_MEMORY: return "Not enough conventional memory to ask the VESA BIOS for mode 0111h.\n";
        case VESA_NO_MODE:
            return "This game needs a VESA video card with mode 0111h (640x480, 65536 colours).\n";
        case VESA_NO_WINDOW:
            return "The VESA mode 0111h of this video card has no writable 64 KiB window A at segment A000h.\n";
        case VESA_WRONG_PITCH:
            return "The VESA mode 0111h of this video card does not have 1280 bytes per line.\n";
        case VESA_SWITCH_FAILED: return "The video card did not switch to VESA mode 0111h (640x480, 65536 colours).\n";
        default: return "";
    }
}

void set_vesa_bank(int bank) {
    PcRegisters r{};
    r.eax = 0x4F05;
    r.ebx = 0x0000;  // set the position of window A
    // The window moves in steps of its granularity.
    r.edx = uint32_t(bank * (BANK_KIB / vesa_granularity_kib));
    pc_int(0x10, &r);
}

void host_present() {
    int32_t remaining = FRAME_PITCH * FRAME_HEIGHT;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(frame_buffer);
    uint8_t* window = pc_linear(VGA_WINDOW);
    for (int bank = 0; remaining > 0; ++bank) {
        int32_t chunk = remaining < BANK_BYTES ? remaining : BANK_BYTES;
        set_vesa_bank(bank);
        std::memcpy(window, source, size_t(chunk));
        remaining -= chunk;
        source += chunk;
    }
}

int32_t wait_for_retrace() {
    while (pc_inb(VGA_STATUS_PORT) & 0x08) {
    }
    while (!(pc_inb(VGA_STATUS_PORT) & 0x08)) {
    }
    return tick_count;
}
