// The BIOS services of the simulated PC: the timer and keyboard handlers
// the vectors point at before the program takes them over, the real-mode
// interrupt table, the VESA BIOS and the INT 33h mouse driver.
#include <algorithm>
#include <cstring>

#include "core/byte_reader.h"
#include "pcsim/machine.h"

namespace pcsim {

namespace {

// They reach the devices without going through the trace.
void bios_end_of_interrupt() { port_write(0x20, 0x20); }
void bios_end_of_interrupt_second() {
    port_write(0xA0, 0x20);
    port_write(0x20, 0x20);
}

void bios_timer() {
    Machine& mc = m();
    uint32_t count;
    std::memcpy(&count, &mc.memory[0x46C], 4);
    ++count;
    std::memcpy(&mc.memory[0x46C], &count, 4);
    bios_end_of_interrupt();
}

void bios_keyboard() {
    port_read(0x60);
    bios_end_of_interrupt();
}

void window_to_vram() {
    Machine& mc = m();
    std::memcpy(&mc.vram[window_start(mc.bank)], &mc.memory[WINDOW], BANK_SIZE);
}

// VBE function 4F01h: the mode information block of mode 0111h at ES:DI.
bool write_mode_info(const PcRegisters& r) {
    Machine& mc = m();
    const PcsimConfig::Vesa& vesa = mc.config.vesa;
    uint32_t address = (r.es & 0xFFFF) * 16 + (r.edi & 0xFFFF);
    if ((r.ecx & 0x3FFF) != 0x111 || !vesa.mode_111 || address + 256 > WINDOW) return false;
    uint8_t* info = &mc.memory[address];
    std::memset(info, 0, 256);
    // Supported, colour, graphics, BIOS output; bit 7 a linear frame buffer.
    store_u16le(info + 0, vesa.linear_base ? 0x009B : 0x001B);
    info[2] = vesa.window_a_attributes;
    store_u16le(info + 4, vesa.granularity_kib);
    store_u16le(info + 6, vesa.window_kib);
    store_u16le(info + 8, vesa.window_a_segment);
    store_u16le(info + 16, vesa.bytes_per_line);
    store_u16le(info + 18, 640);
    store_u16le(info + 20, 480);
    info[22] = 8;
    info[23] = 16;
    info[24] = 1;   // planes
    info[25] = 16;  // bits per pixel
    info[26] = 1;   // banks
    info[27] = 6;   // direct colour
    info[29] = 1;   // image pages beyond the first
    const uint8_t masks[8] = {5, 11, 6, 5, 5, 0, 0, 0};  // red, green, blue: size and position
    std::memcpy(info + 31, masks, sizeof masks);
    store_u32le(info + 40, vesa.linear_base);
    return true;
}

// The real-mode interrupt table at the bottom of memory: segment:offset of
// each vector, zero where nothing is installed.
constexpr uint32_t BIOS_SEGMENT = 0xF000;
constexpr uint32_t MOUSE_DRIVER_SEGMENT = 0xC800;

void set_real_mode_vector(int number, uint16_t segment, uint16_t offset) {
    uint8_t* entry = &m().memory[uint32_t(number) * 4];
    store_u16le(entry, offset);
    store_u16le(entry + 2, segment);
}

}  // namespace

// Where window A starts in display memory.
uint32_t window_start(int position) {
    uint32_t granularity = std::max<uint32_t>(m().config.vesa.granularity_kib, 1) * 1024;
    return uint32_t(position) * granularity;
}
void video_interrupt(PcRegisters* r) {
    Machine& mc = m();
    uint16_t ax = uint16_t(r->eax);
    auto set_ax = [&](uint16_t v) { r->eax = (r->eax & 0xFFFF0000u) | v; };
    if (ax == 0x4F01) {
        set_ax(write_mode_info(*r) ? 0x004F : 0x014F);
    } else if (ax == 0x4F02) {
        // Bit 15 keeps display memory; bit 14 asks for the linear frame
        // buffer, which only an adapter that offers one has.
        uint16_t mode = uint16_t(r->ebx) & 0x3FFF;
        const bool linear = r->ebx & 0x4000;
        if (mode != 0x111 || !mc.config.vesa.mode_111 || mc.config.vesa.switch_fails ||
            (linear && !mc.config.vesa.linear_base)) {
            set_ax(0x014F);
            return;
        }
        mc.video_mode = 0x111;
        mc.linear = linear;
        if (!(r->ebx & 0x8000)) std::fill(mc.vram.begin(), mc.vram.end(), 0);
        mc.bank = 0;
        std::memcpy(&mc.memory[WINDOW], &mc.vram[0], BANK_SIZE);
        set_ax(0x004F);
    } else if (ax == 0x4F05) {
        uint8_t bh = uint8_t(r->ebx >> 8), bl = uint8_t(r->ebx);
        if (bl != 0 || mc.linear) {
            set_ax(0x014F);
        } else if (bh == 0) {
            uint16_t position = uint16_t(r->edx);
            if (window_start(position) + BANK_SIZE > PCSIM_VRAM_SIZE) {
                set_ax(0x014F);
                return;
            }
            window_to_vram();
            mc.bank = position;
            std::memcpy(&mc.memory[WINDOW], &mc.vram[window_start(position)], BANK_SIZE);
            set_ax(0x004F);
        } else {
            r->edx = (r->edx & 0xFFFF0000u) | uint16_t(mc.bank);
            set_ax(0x004F);
        }
    } else if ((ax >> 8) == 0x4F) {
        set_ax(0x014F);
    } else if ((ax >> 8) == 0x00) {
        mc.video_mode = ax & 0x7F;
        mc.linear = false;
    }
}

void mouse_interrupt(PcRegisters* r) {
    Machine& mc = m();
    if (!mc.config.mouse_driver) return;
    Mouse& mouse = mc.mouse;
    switch (uint16_t(r->eax)) {
        case 0x0000:
            r->eax = 0xFFFF;
            r->ebx = 3;
            break;
        case 0x0001:
            if (mouse.shown < 0) ++mouse.shown;
            break;
        case 0x0002: --mouse.shown; break;
        case 0x0003:
            r->ebx = uint32_t(mouse.buttons);
            r->ecx = uint16_t(std::clamp(mouse.x, 0, 639));
            r->edx = uint16_t(std::clamp(mouse.y, 0, 479));
            break;
        case 0x0005: {
            int button = int(uint16_t(r->ebx));
            r->eax = uint32_t(mouse.buttons);
            r->ebx = 0;
            if (button >= 0 && button < 3) {
                r->ebx = uint32_t(mouse.presses[button]);
                mouse.presses[button] = 0;
            }
            r->ecx = uint16_t(std::clamp(mouse.x, 0, 639));
            r->edx = uint16_t(std::clamp(mouse.y, 0, 479));
            break;
        }
        case 0x000B:
            r->ecx = uint16_t(int16_t(std::clamp(mouse.motion_x, -32768, 32767)));
            r->edx = uint16_t(int16_t(std::clamp(mouse.motion_y, -32768, 32767)));
            mouse.motion_x = mouse.motion_y = 0;
            break;
        default: break;
    }
}
uint32_t real_mode_vector(int number) {
    uint32_t value;
    std::memcpy(&value, &m().memory[uint32_t(number) * 4], 4);
    return value;
}

void set_up_real_mode_vectors() {
    const PcsimConfig& config = m().config;
    for (int number = 0; number < 256; ++number) set_real_mode_vector(number, BIOS_SEGMENT, uint16_t(0xFF53));
    if (!config.mouse_driver && !config.mouse_vector) set_real_mode_vector(0x33, 0, 0);
    else set_real_mode_vector(0x33, MOUSE_DRIVER_SEGMENT, 0x0010);
}

void bios_set_up_vectors() {
    Machine& mc = m();
    for (int i = 0; i < 256; ++i) mc.vectors[i] = PcVector{PCSIM_BIOS_SELECTOR, nullptr};
    for (int irq = 0; irq < 8; ++irq) mc.vectors[8 + irq].offset = bios_end_of_interrupt;
    for (int irq = 8; irq < 16; ++irq) mc.vectors[0x70 + irq - 8].offset = bios_end_of_interrupt_second;
    mc.vectors[8].offset = bios_timer;
    mc.vectors[9].offset = bios_keyboard;
    set_up_real_mode_vectors();
}

}  // namespace pcsim
