// The PC services the DOS host uses, and nothing more.
//
// On the real machine (pcreal/, MOLVO.EXE) these are one-line helpers over
// the processor's port instructions, and calls of the BIOS, the mouse driver
// and DOS that the program's own start-up code makes in real mode. Its flat
// 32-bit address space (every descriptor has base 0) makes the first
// megabyte of the PC reachable at its own linear addresses. On Linux pcsim/
// provides the same services on a simulated PC.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Port input and output (IN and OUT of one byte).

uint8_t pc_inb(uint16_t port);
void pc_outb(uint16_t port, uint8_t value);

// The processor's interrupt flag (CLI and STI).
void pc_disable();
void pc_enable();

// ---------------------------------------------------------------------------
// Interrupt vectors of protected mode. A handler is an ordinary function:
// the entry code saves the registers, loads the program's data
// segment, calls it with interrupts disabled and returns from the
// interrupt afterwards. Interrupts raised while the processor runs in real
// mode are passed up to the same handler.

using PcHandler = void (*)();

struct PcVector {
    uint16_t selector;  // code selector
    PcHandler offset;   // entry point
};

// DOS get interrupt vector (INT 21h function 35h).
PcVector pc_get_vector(int number);
// DOS set interrupt vector (INT 21h function 25h).
void pc_set_vector(int number, PcVector vector);
// The vector of one of the program's own handlers (its code selector).
PcVector pc_own_vector(PcHandler handler);
// Calls the handler a vector points at as the processor calls an interrupt
// handler, from inside one of the program's own handlers: the way to pass an
// interrupt on to the handler that had the vector before. That handler ends
// the interrupt at the controller itself.
void pc_chain(PcVector vector);

// ---------------------------------------------------------------------------
// Software interrupts with register values: the video BIOS (10h) and the
// mouse driver (33h). Registers not used by a function keep their values.

struct PcRegisters {
    uint32_t eax, ebx, ecx, edx, esi, edi;
    uint32_t carry;  // carry flag after the call: 1 reports an error
    uint32_t es;     // real-mode segment in ES, for a buffer below 1 MiB (ES:DI)
};

void pc_int(int number, PcRegisters* registers);

// ---------------------------------------------------------------------------
// Memory.

// A pointer to linear address address (the first megabyte of the PC, the
// VGA window at 0xA0000 among it).
uint8_t* pc_linear(uint32_t address);

// Allocates a DOS memory block (INT 21h function 48h): paragraphs of 16
// bytes below one megabyte. 1 with the real-mode segment and the selector of
// the block (with flat descriptors the segment itself), or 0.
int pc_dos_alloc(uint32_t paragraphs, uint16_t* segment, uint16_t* selector);
// Frees a DOS memory block (INT 21h function 49h) by its selector.
void pc_dos_free(uint16_t selector);

// ---------------------------------------------------------------------------
// DOS file and folder services (INT 21h). Paths are DOS paths: '\' between
// folders, an optional drive letter, taken from the current directory
// when relative.

constexpr int PC_OPEN_READ = 0;
constexpr int PC_OPEN_WRITE = 1;

int pc_file_open(const char* path, int mode);    // 3Dh: a handle, or -1
int pc_file_create(const char* path);            // 3Ch: creates or truncates; a handle, or -1
int32_t pc_file_read(int handle, void* buffer, int32_t count);         // 3Fh: bytes read, -1 on error
int32_t pc_file_write(int handle, const void* buffer, int32_t count);  // 40h: bytes written, -1 on error
int32_t pc_file_seek(int handle, int32_t offset, int whence);  // 42h (0 start, 1 here, 2 end): new position, -1 on error
void pc_file_close(int handle);                  // 3Eh
int pc_make_folder(const char* path);            // 39h: 1, or 0 (exists, or cannot be made)
int pc_remove_folder(const char* path);          // 3Ah: 1, or 0 (not empty, or not there)
int pc_file_delete(const char* path);            // 41h: 1, or 0
// 56h: renames a file within its drive; 1, or 0 (to exists, or from is not there).
int pc_file_rename(const char* from, const char* to);
// 4300h: 1 when path names a folder (its attributes have the directory bit).
int pc_folder_exists(const char* path);

// ---------------------------------------------------------------------------
// The environment, text output and the end of the program.

// The value of an environment variable, or nullptr when it is not set.
const char* pc_getenv(const char* name);
// Writes text to standard output (the text screen).
void pc_print(const char* text);
// Ends the program with the exit code (INT 21h function 4Ch), the one way
// out: the emergency stop first, the BIOS timer rate, the vectors and the
// masks back.
[[noreturn]] void pc_exit(int code);
// What must be stopped when the program is ended without its own shutdown
// (a CPU exception, memory run out): a device that would go on by itself
// after the return to DOS, as a sound card's auto-initialised DMA does. The
// function (nullptr: none) runs once, with interrupts disabled, after any
// report and before DOS gets the machine back.
void pc_set_emergency_stop(PcHandler stop);
