// A simulated PC that provides dos/pc.h on Linux.
//
// Devices: 8253 timer (IRQ 0 at the programmed rate), the two 8259
// interrupt controllers with end-of-interrupt, the second on line 2 of the
// first, keyboard controller (set-1 scan codes
// on IRQ 1), the two 8237 DMA controllers, a Sound Blaster DSP that plays
// the DMA ring as the card would, the VGA input status register (vertical
// retrace at 60 Hz), a VESA BIOS with mode 0111h and 64 KiB banks, an INT 33h
// mouse, DOS memory blocks (INT 21h functions 48h and 49h) and a DOS file
// system with drive C: on a host folder.
//
// Time: with the virtual clock every service call (a port access, a
// software interrupt, a file call) takes one microsecond and nothing else
// moves time, so a run is deterministic. With the real clock, time is the
// wall clock since the start of the run. Hardware interrupts are delivered
// between service calls while the interrupt flag is set.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dos/pc.h"

struct PcsimTraceEntry {
    int64_t time;        // nanoseconds
    char kind;           // 'i' port input, 'o' port output, 'n' software interrupt
    uint16_t port;       // port, or the interrupt number
    uint8_t value;       // byte read or written
    PcRegisters registers;  // 'n': the registers on entry
};

struct PcsimConfig {
    bool virtual_clock = true;
    std::string c_drive = ".";                    // host folder of C:\ (the current directory)
    std::map<std::string, std::string> environment;
    bool trace = false;                           // record every port access and software interrupt
    // When set, trace entries go here instead of into pcsim_trace().
    std::function<void(const PcsimTraceEntry&)> trace_sink;

    // The Sound Blaster card.
    bool card = true;
    uint16_t card_port = 0x220;
    int card_irq = 5;    // the bus's IRQ 2 reaches the PC as IRQ 9
    int card_dma = 1;
    int card_hdma = 5;
    int dsp_major = 4;
    int dsp_minor = 5;

    // The INT 33h mouse driver answers; without it, the real-mode vector is
    // still set (pointing at an IRET) unless mouse_vector is false.
    bool mouse_driver = true;
    bool mouse_vector = true;

    // What the VESA BIOS reports for mode 0111h (function 4F01h) and does
    // with it. The window itself is always at A000h.
    struct Vesa {
        bool mode_111 = true;             // false: the adapter has no mode 0111h
        bool switch_fails = false;        // 4F02h refuses the mode that 4F01h lists
        uint8_t window_a_attributes = 7;  // bit 0 exists, bit 1 readable, bit 2 writable
        uint16_t window_a_segment = 0xA000;
        uint16_t granularity_kib = 64;    // 4F05h positions are in these units
        uint16_t window_kib = 64;
        uint16_t bytes_per_line = 1280;
        // The physical address of the linear frame buffer that the mode
        // offers (VBE 2.0) and 4F02h switches to with bit 14; 0: none.
        uint32_t linear_base = 0;
    } vesa;
    int64_t disk_free = -1;                       // bytes that file writes may add in all (-1: no limit)
    uint16_t dos_memory_segment = 0x2345;         // first free paragraph of conventional memory
    uint32_t dos_memory_paragraphs = 0x6000;      // free conventional memory in paragraphs
};

// Thrown by pc_exit; caught by pcsim_run.
struct PcsimExit {
    int code;
};
// Thrown by a hook to end a run early; caught by pcsim_run.
struct PcsimStop {};
// What a real PC would crash on (a call through a zero vector); pcsim_run
// runs the program's emergency stop (pc_set_emergency_stop), as MOLVO.EXE
// does after a CPU exception, returns PCSIM_FAULT and pcsim_fault() says
// what it was.
struct PcsimFault {
    const char* what;
};
constexpr int PCSIM_FAULT = -2;


constexpr int64_t PCSIM_CALL_NS = 1000;                 // one service call on the virtual clock
constexpr int64_t PCSIM_PIT_HZ = 1193182;
constexpr int64_t PCSIM_REFRESH_NS_NUM = 1000000000;    // a display refresh lasts 1e9 / 60 ns
constexpr int64_t PCSIM_REFRESH_HZ = 60;
constexpr int64_t PCSIM_RETRACE_NS = 1430000;           // vertical retrace at the end of each refresh
constexpr uint16_t PCSIM_OWN_SELECTOR = 0x0008;
constexpr uint16_t PCSIM_BIOS_SELECTOR = 0x0010;
constexpr uint32_t PCSIM_VRAM_SIZE = 0x100000;

struct PcsimPlayed {
    int bits = 0;            // 8 or 16, 0 while nothing was played
    int64_t rate_num = 0;    // samples per second = rate_num / rate_den
    int64_t rate_den = 1;
    std::vector<uint8_t> bytes8;    // 8-bit unsigned output
    std::vector<int16_t> samples16;  // 16-bit signed output
};

// Starts a fresh machine: text mode 3, BIOS vectors, PIT at divisor 65536,
// everything else at power-on state; time 0.
void pcsim_reset(const PcsimConfig& config);

// Gives back what the machine holds (its memory stays mapped for the next
// one): a fuzz target that ends each input so leaves nothing allocated.
// The next use of the machine starts a fresh one.
void pcsim_release();

// Runs a program on the machine: entry(argc, argv) until it returns or
// calls pc_exit (its code), a hook throws PcsimStop (-1), or the program
// faults (PCSIM_FAULT).
int pcsim_run(int (*entry)(int, char**), const std::vector<std::string>& arguments);

// Lets time pass as if the program spun in a loop of service calls
// (interrupts are delivered on the way, at the microseconds such a loop
// would see them; the virtual clock goes from one device event to the next).
void pcsim_idle(int64_t nanoseconds);
int64_t pcsim_now();

// Hooks: called at the start of each display refresh (frame 1 starts at
// time 0) and at the start of its vertical retrace.
void pcsim_set_hooks(std::function<void(int64_t frame)> refresh_start,
                     std::function<void(int64_t frame)> retrace_start);

// Input.
void pcsim_key(uint8_t scan_code);            // queued at the keyboard controller
void pcsim_mouse_move(int32_t dx, int32_t dy);
void pcsim_mouse_buttons(int32_t buttons);    // bit 0 left, bit 1 right, bit 2 middle

// What a test or the front end can look at.
const std::vector<PcsimTraceEntry>& pcsim_trace();
void pcsim_clear_trace();
const std::string& pcsim_output();           // everything pc_print wrote
int pcsim_video_mode();                      // 3 text, 0x111 VESA
int pcsim_vesa_bank();                       // window A's position, in units of the granularity
bool pcsim_vesa_linear();                    // the mode runs on its linear frame buffer
const std::string& pcsim_fault();            // "" unless the last run faulted
// Display memory as it is now (the bank window written back).
std::vector<uint8_t> pcsim_vram();
// Writes bytes straight into display memory (test set-up).
void pcsim_fill_vram(uint8_t value);
uint32_t pcsim_pit_divisor();                // 65536 for 0
int64_t pcsim_irq_count(int irq);            // interrupts delivered on IRQ 0-15
uint8_t pcsim_pic_in_service();              // of the first interrupt controller
int pcsim_mouse_shown();                     // the driver's show counter (0 shown, below 0 hidden)
const PcsimPlayed& pcsim_played();
// Forgets the samples played so far (the format stays).
void pcsim_discard_played();
bool pcsim_speaker_on();
uint32_t pcsim_dos_memory_in_use();          // paragraphs allocated as DOS memory blocks
// The 8237 channel registers: current address and count, page, mode, masked.
struct PcsimDmaChannel {
    uint16_t base_address, base_count, address, count;
    uint8_t page, mode;
    bool masked;
};
PcsimDmaChannel pcsim_dma_channel(int channel);
