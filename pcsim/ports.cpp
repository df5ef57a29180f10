// The I/O ports of the simulated PC as a table of port ranges, with the two
// small devices that need no file of their own: the keyboard controller and
// the VGA input status register.
#include "pcsim/machine.h"

namespace pcsim {

namespace {

constexpr int64_t KEYBOARD_BYTE_NS = 500000;  // one byte from the keyboard every half millisecond

uint8_t keyboard_data_read(uint16_t) {
    Keyboard& keyboard = m().keyboard;
    if (keyboard.full) {
        keyboard.full = false;
        keyboard.ready = m().now + KEYBOARD_BYTE_NS;
        devices_changed();
    }
    return keyboard.data;
}

uint8_t keyboard_status_read(uint16_t) { return m().keyboard.full ? 0x1D : 0x1C; }

uint8_t vga_status_read(uint16_t) {
    Machine& mc = m();
    if (in_retrace(mc.now)) return 0x09;
    if (!mc.config.virtual_clock) idle_until_retrace();
    return 0x00;
}

uint8_t nothing_to_read(uint16_t) { return 0xFF; }
void nothing_to_write(uint16_t, uint8_t) {}

struct PortRange {
    uint16_t first, last;
    uint8_t (*read)(uint16_t port);
    void (*write)(uint16_t port, uint8_t value);
};

constexpr PortRange port_ranges[] = {
    {0x00, 0x07, dma_channel_read, dma_channel_write},  // channels 0-3: address and count
    {0x08, 0x0F, nothing_to_read, dma_controller_write},  // the first controller's registers
    {0x20, 0x21, pic_read, pic_write},
    {0x40, 0x43, pit_read, pit_write},
    {0x60, 0x60, keyboard_data_read, nothing_to_write},
    {0x64, 0x64, keyboard_status_read, nothing_to_write},
    {0x81, 0x8F, dma_page_read, dma_page_write},
    {0xA0, 0xA1, pic_read, pic_write},
    {0xC0, 0xCF, dma_channel_read, dma_channel_write},  // channels 4-7, on the even ports
    {0xD0, 0xDF, nothing_to_read, dma_controller_write},  // the second controller, on the even ports
    {0x3DA, 0x3DA, vga_status_read, nothing_to_write},
};

const PortRange* fixed_range(uint16_t port) {
    for (const PortRange& range : port_ranges)
        if (port >= range.first && port <= range.last) return &range;
    return nullptr;
}

}  // namespace

// The card's sixteen ports come from its configuration; the fixed ranges
// are looked at first.
uint8_t port_read(uint16_t port) {
    if (const PortRange* range = fixed_range(port)) return range->read(port);
    uint16_t offset;
    if (card_port(port, offset)) return card_read(offset);
    return 0xFF;
}

void port_write(uint16_t port, uint8_t value) {
    if (const PortRange* range = fixed_range(port)) {
        range->write(port, value);
        return;
    }
    uint16_t offset;
    if (card_port(port, offset)) card_write(offset, value);
}

}  // namespace pcsim
