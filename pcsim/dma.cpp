// The two 8237 DMA controllers: channels 0-3 move bytes, 4-7 words; the
// first controller reaches memory through channel 4 in cascade mode.
#include "pcsim/machine.h"

namespace pcsim {

namespace {

// Turns port accesses into the state of eight DMA channels and hands out memory one transfer at a
// time. Page, address, count and mode are loaded through the port functions and the channel is
// unmasked; dma_transfer then advances the current address and count. Address and count are 16
// bits wide behind 8-bit ports, so each controller keeps a flip-flop, shared by its four channels,
// that picks the low or the high byte. Reads from ports that match no register give 0xFF, and
// writes to them are ignored.
int dma_channel_of_port(uint16_t port, bool& is_count) {
    if (port < 0x08) {
        is_count = port & 1;
        return port >> 1;
    }
    if (port >= 0xC0 && port < 0xD0 && !(port & 1)) {
        // Port 0xC6 gives index 3, which is odd and so means the count of channel 5.
        int index = (port - 0xC0) >> 1;  // 0..7: address, count of channels 4..7
        is_count = index & 1;
        return 4 + (index >> 1);
    }
    return -1;
}

int page_channel(uint16_t port) {
    switch (port) {
        case 0x87: return 0;
        case 0x83: return 1;
        case 0x81: return 2;
        case 0x82: return 3;
        case 0x8F: return 4;
        case 0x8B: return 5;
        case 0x89: return 6;
        case 0x8A: return 7;
        default: return -1;
    }
}

}  // namespace

bool dma_transfer(int channel, uint8_t* out) {
    Machine& mc = m();
    DmaChannel& c = mc.dma[channel];
    // A refusal leaves out and the channel untouched. Channel 4 in cascade mode 0xC0 fails this
    // test too, so it delivers no data itself.
    if (c.masked || (c.mode & 0x0C) != 0x08) return false;  // masked, or not a memory read
    // Channels 0..3 reach the bus only through channel 4 in cascade mode.
    const DmaChannel& cascade = mc.dma[4];
    if (channel < 4 && (cascade.masked || (cascade.mode & 0xC0) != 0xC0)) return false;
    uint32_t address;
    if (channel < 4) {
        address = uint32_t(c.page) << 16 | c.address;
        out[0] = address < MEMORY_SIZE ? mc.memory[address] : 0xFF;
    } else {
        // The address counts words, so it is doubled and its top bit takes the place of page bit
        // 0: page 0x02 with address 0x8000 gives 0x30000.
        address = uint32_t(c.page & 0xFE) << 16 | uint32_t(c.address) << 1;
        out[0] = address < MEMORY_SIZE ? mc.memory[address] : 0xFF;
        out[1] = address + 1 < MEMORY_SIZE ? mc.memory[address + 1] : 0xFF;
    }
    // There is no carry into the page: after 0xFFFF the address wraps to 0 in the same page.
    c.address = uint16_t(c.mode & 0x20 ? c.address - 1 : c.address + 1);
    // The count is tested before it is lowered, so a channel loaded with 2 serves three transfers.
    if (c.count == 0) {
        // Terminal count: reload when auto-initialised, else stop.
        if (c.mode & 0x10) {
            c.address = c.base_address;
            c.count = c.base_count;
        } else {
            c.count = 0xFFFF;
            c.masked = true;
        }
    } else {
        --c.count;
    }
    return true;
}

uint8_t dma_channel_read(uint16_t port) {
    bool is_count = false;
    int channel = dma_channel_of_port(port, is_count);
    if (channel < 0) return 0xFF;
    Machine& mc = m();
    DmaChannel& c = mc.dma[channel];
    DmaController& controller = mc.controller[channel >> 2];
    uint16_t value = is_count ? c.count : c.address;
    uint8_t byte = controller.flip_flop ? uint8_t(value >> 8) : uint8_t(value);
    controller.flip_flop = !controller.flip_flop;
    return byte;
}

void dma_channel_write(uint16_t port, uint8_t value) {
    bool is_count = false;
    int channel = dma_channel_of_port(port, is_count);
    if (channel < 0) return;
    Machine& mc = m();
    DmaChannel& c = mc.dma[channel];
    DmaController& controller = mc.controller[channel >> 2];
    uint16_t& base = is_count ? c.base_count : c.base_address;
    // The byte goes into the base register, and the whole base is then copied to the current one.
    // Writing 0x34 and 0x12 after a flip-flop clear leaves 0x1234 in both.
    if (controller.flip_flop) base = uint16_t((base & 0x00FF) | value << 8);
    else base = uint16_t((base & 0xFF00) | value);
    (is_count ? c.count : c.address) = base;
    controller.flip_flop = !controller.flip_flop;
}

uint8_t dma_page_read(uint16_t port) {
    int page = page_channel(port);
    return page >= 0 ? m().dma[page].page : 0xFF;
}

void dma_page_write(uint16_t port, uint8_t value) {
    int page = page_channel(port);
    if (page >= 0) m().dma[page].page = value;
}

void dma_controller_write(uint16_t port, uint8_t value) {
    // 0x08.. for channels 0..3, 0xD0.. (every other port) for 4..7.
    int first = -1, reg = -1;
    if (port >= 0x08 && port <= 0x0F) {
        first = 0;
        reg = port - 0x08;
    } else if (port >= 0xD0 && port <= 0xDE && !(port & 1)) {
        first = 4;
        reg = (port - 0xD0) >> 1;
    }
    if (reg < 0) return;
    Machine& mc = m();
    DmaController& controller = mc.controller[first >> 2];
    switch (reg) {
        case 2: mc.dma[first + (value & 3)].masked = value & 4; break;              // single mask
        case 3: mc.dma[first + (value & 3)].mode = value; break;                    // mode
        case 4: controller.flip_flop = false; break;                                // clear flip-flop
        case 5:                                                                     // master clear
            controller.flip_flop = false;
            // On the second controller this masks channel 4 as well, which cuts off channels 0 to
            // 3 until it is unmasked.
            for (int i = 0; i < 4; ++i) mc.dma[first + i].masked = true;
            break;
        case 6: for (int i = 0; i < 4; ++i) mc.dma[first + i].masked = false; break;  // clear mask
        case 7: for (int i = 0; i < 4; ++i) mc.dma[first + i].masked = value >> i & 1; break;
        default: break;
    }
}

}  // namespace pcsim
