// VESA mode 0111h: the frame buffer goes out unchanged in ten 64 KiB banks.
#include <cstring>

#include "dos/dos_host.h"
#include "dos/pc.h"

void select_vesa_mode() {
    PcRegisters r{};
    r.eax = 0x4F02;
    r.ebx = VESA_MODE;  // bit 14 clear: banked; bit 15 clear: display memory cleared
    pc_int(0x10, &r);
}

void set_vesa_bank(int bank) {
    PcRegisters r{};
    r.eax = 0x4F05;
    r.ebx = 0x0000;  // set the position of window A
    r.edx = uint32_t(bank);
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

int32_t host_wait() { return wait_for_retrace(); }
