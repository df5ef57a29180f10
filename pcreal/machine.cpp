// dos/pc.h on a real PC: port instructions, the BIOS, DOS and the mouse
// driver through calls into real mode, and the first megabyte at its own
// linear addresses (every descriptor has base 0).
#include <cstring>

#include "dos/pc.h"
#include "pcreal/boot.h"

// Requests to DOS and the BIOS funnel through real_call, which copies a register set into the
// shared BootInfo, goes down through pcreal_to_real and copies the results back. Paths, file data
// and text travel in one transfer buffer that both sides can address, so callers fill it just
// before a call or empty it right after, and split longer data into pieces. The next call that
// uses the buffer overwrites what the last one left there. boot_info must be valid before any of
// these calls.
uint32_t save_flags_disable() {
    uint32_t flags;
    asm volatile("pushfl; popl %0; cli" : "=r"(flags) : : "memory");
    return flags;
}

// Puts the interrupt flag back to what it was rather than switching it on, so these pairs nest: an
// inner restore leaves interrupts off when an outer caller had already disabled them.
void restore_flags(uint32_t flags) { asm volatile("pushl %0; popfl" : : "r"(flags) : "memory", "cc"); }

uint8_t pc_inb(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void pc_outb(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port) : "memory"); }

void pc_disable() { asm volatile("cli" : : : "memory"); }
void pc_enable() { asm volatile("sti" : : : "memory"); }

uint8_t* pc_linear(uint32_t address) { return reinterpret_cast<uint8_t*>(uintptr_t(address)); }

// ---------------------------------------------------------------------------
// Calls into real mode.

void real_call(int vector, uint32_t target, RealRegisters& r, bool enable) {
    // BootInfo holds a single set of call fields, so interrupts stay off from filling them until
    // the results are out; a handler making its own call in between would overwrite them.
    uint32_t flags = save_flags_disable();
    BootInfo& b = *boot_info;
    b.call_eax = r.eax;
    b.call_ebx = r.ebx;
    b.call_ecx = r.ecx;
    b.call_edx = r.edx;
    b.call_esi = r.esi;
    b.call_edi = r.edi;
    b.call_ebp = r.ebp;
    b.call_ds = r.ds;
    b.call_es = r.es;
    // Bit 1 of the flags is always set on x86, and 0x0200 is the interrupt flag. Real mode gets
    // interrupts only if the caller asks and had them on itself: flags of 0x0246 give 0x0202 with
    // enable and 0x0002 without.
    b.call_flags = uint16_t(0x0002 | (enable ? flags & 0x0200 : 0));
    b.call_vector = uint16_t(vector);
    b.call_target = target;
    pcreal_to_real();
    // The results must be copied before restore_flags, which may let in an interrupt that reuses
    // the same fields.
    r.eax = b.call_eax;
    r.ebx = b.call_ebx;
    r.ecx = b.call_ecx;
    r.edx = b.call_edx;
    r.esi = b.call_esi;
    r.edi = b.call_edi;
    r.ebp = b.call_ebp;
    r.ds = b.call_ds;
    r.es = b.call_es;
    r.flags = b.call_flags;
    restore_flags(flags);
}

// DS and ES start at the stub's segment, so that xfer_offset in DX or DI reaches the transfer
// buffer. A caller that replaces either one loses that addressing.
RealRegisters real_registers() {
    RealRegisters r{};
    r.ds = r.es = boot_info->stub_segment;
    return r;
}

uint8_t* transfer_buffer() { return pc_linear(boot_info->stub_linear + boot_info->xfer_offset); }
int32_t transfer_size() { return boot_info->xfer_size; }

void pc_int(int number, PcRegisters* registers) {
    RealRegisters r = real_registers();
    r.eax = registers->eax;
    r.ebx = registers->ebx;
    r.ecx = registers->ecx;
    r.edx = registers->edx;
    r.esi = registers->esi;
    r.edi = registers->edi;
    // An es of 0 means not given and keeps the stub's segment, so segment 0 itself cannot be
    // passed.
    if (registers->es) r.es = uint16_t(registers->es);
    real_call(number & 0xFF, 0, r, true);
    registers->eax = r.eax;
    registers->ebx = r.ebx;
    registers->ecx = r.ecx;
    registers->edx = r.edx;
    registers->esi = r.esi;
    registers->edi = r.edi;
    registers->carry = r.flags & 1;
    registers->es = r.es;
}

namespace {

// INT 21h with the registers; false when DOS reports an error (carry).
bool dos_call(RealRegisters& r) {
    // The function number sits in AH, so callers load EAX with values such as 0x3D00. On an error
    // DOS sets carry, bit 0 of the flags.
    real_call(0x21, 0, r, true);
    return !(r.flags & 1);
}

// A zero-terminated path in the transfer buffer; false when it does not fit.
bool path_to_transfer(const char* path) {
    if (!path) return false;
    size_t length = std::strlen(path);
    if (length + 1 > size_t(transfer_size())) return false;
    std::memcpy(transfer_buffer(), path, length + 1);
    return true;
}

// Serves the DOS functions that take a path at DS:DX. Masking AX to 16 bits keeps a success within
// 0..65535, so it cannot be mistaken for the -1 of a failure, whatever AX holds after calls that
// return nothing useful there.
int handle_call(uint32_t function, const char* path, uint32_t cx) {
    if (!path_to_transfer(path)) return -1;
    RealRegisters r = real_registers();
    r.eax = function;
    r.ecx = cx;
    r.edx = boot_info->xfer_offset;
    return dos_call(r) ? int(r.eax & 0xFFFF) : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Memory below 1 MiB.

int pc_dos_alloc(uint32_t paragraphs, uint16_t* segment, uint16_t* selector) {
    // DOS takes the count of 16-byte paragraphs in BX, so a larger number would be cut to its low
    // 16 bits and yield too small a block.
    if (paragraphs == 0 || paragraphs > 0xFFFF) return 0;
    RealRegisters r = real_registers();
    r.eax = 0x4800;
    r.ebx = paragraphs;
    if (!dos_call(r)) return 0;
    // Flat descriptors: the block's segment serves as its selector too.
    if (segment) *segment = uint16_t(r.eax);
    if (selector) *selector = uint16_t(r.eax);
    return 1;
}

void pc_dos_free(uint16_t selector) {
    if (!selector) return;
    RealRegisters r = real_registers();
    r.eax = 0x4900;
    r.es = selector;
    dos_call(r);
}

// ---------------------------------------------------------------------------
// Files.

int pc_file_open(const char* path, int mode) {
    // The low byte is the DOS access mode, 1 for writing and 0 for reading. A mode other than
    // PC_OPEN_WRITE opens for reading.
    return handle_call(0x3D00 | (mode == PC_OPEN_WRITE ? 1u : 0u), path, 0);
}

// DOS empties a file that already exists; the 0 in CX asks for ordinary attributes.
int pc_file_create(const char* path) { return handle_call(0x3C00, path, 0); }

int pc_make_folder(const char* path) { return handle_call(0x3900, path, 0) >= 0 ? 1 : 0; }
int pc_remove_folder(const char* path) { return handle_call(0x3A00, path, 0) >= 0 ? 1 : 0; }
int pc_file_delete(const char* path) { return handle_call(0x4100, path, 0) >= 0 ? 1 : 0; }

int pc_file_rename(const char* from, const char* to) {
    // Both names in the transfer buffer: from at DS:DX, to at ES:DI.
    if (!from || !to) return 0;
    size_t from_length = std::strlen(from) + 1, to_length = std::strlen(to) + 1;
    // Both lengths include the terminating zero.
    if (from_length + to_length > size_t(transfer_size())) return 0;
    std::memcpy(transfer_buffer(), from, from_length);
    std::memcpy(transfer_buffer() + from_length, to, to_length);
    RealRegisters r = real_registers();
    r.eax = 0x5600;
    r.edx = boot_info->xfer_offset;
    // The new name follows directly after the old one's zero: with "A.TXT" as from, it starts 6
    // bytes into the buffer.
    r.edi = boot_info->xfer_offset + uint32_t(from_length);
    return dos_call(r) ? 1 : 0;
}

int pc_folder_exists(const char* path) {
    if (!path_to_transfer(path)) return 0;
    RealRegisters r = real_registers();
    r.eax = 0x4300;
    r.edx = boot_info->xfer_offset;
    // Function 4300h returns the attributes in CX, where 0x10 marks a directory; a plain file of
    // that name therefore gives 0.
    return dos_call(r) && (r.ecx & 0x10) ? 1 : 0;
}

int32_t pc_file_read(int handle, void* buffer, int32_t count) {
    if (count < 0) return -1;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int32_t total = 0;
    while (total < count) {
        // With a buffer of 16384 bytes, a count of 40000 would go in pieces of 16384, 16384 and
        // 7232.
        int32_t chunk = count - total < transfer_size() ? count - total : transfer_size();
        RealRegisters r = real_registers();
        r.eax = 0x3F00;
        r.ebx = uint32_t(handle);
        r.ecx = uint32_t(chunk);
        r.edx = boot_info->xfer_offset;
        // An error after some pieces have arrived returns the bytes read so far; -1 means that
        // nothing was read.
        if (!dos_call(r)) return total > 0 ? total : -1;
        int32_t got = int32_t(r.eax & 0xFFFF);
        std::memcpy(out + total, transfer_buffer(), size_t(got));
        total += got;
        // A short piece means the end of the file, or a device with no more to give for now.
        if (got < chunk) break;
    }
    return total;
}

int32_t pc_file_write(int handle, const void* buffer, int32_t count) {
    if (count < 0) return -1;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    int32_t total = 0;
    // A count of 0 never reaches DOS, where writing zero bytes would set the file's length to the
    // current position.
    while (total < count) {
        int32_t chunk = count - total < transfer_size() ? count - total : transfer_size();
        std::memcpy(transfer_buffer(), in + total, size_t(chunk));
        RealRegisters r = real_registers();
        r.eax = 0x4000;
        r.ebx = uint32_t(handle);
        r.ecx = uint32_t(chunk);
        r.edx = boot_info->xfer_offset;
        if (!dos_call(r)) return total > 0 ? total : -1;
        int32_t put = int32_t(r.eax & 0xFFFF);
        total += put;
        if (put < chunk) break;  // the disk is full
    }
    return total;
}

int32_t pc_file_seek(int handle, int32_t offset, int whence) {
    if (whence < 0 || whence > 2) return -1;
    RealRegisters r = real_registers();
    // The low byte is the origin: 0 the start, 1 the current position, 2 the end.
    r.eax = 0x4200u | uint32_t(whence);
    r.ebx = uint32_t(handle);
    // DOS takes the offset split over CX:DX, so -2 becomes CX=FFFFh and DX=FFFEh.
    r.ecx = uint32_t(offset) >> 16;
    r.edx = uint32_t(offset) & 0xFFFF;
    if (!dos_call(r)) return -1;
    // The new position comes back in DX:AX: 0001h and 0010h make 65552.
    return int32_t((r.edx & 0xFFFF) << 16 | (r.eax & 0xFFFF));
}

void pc_file_close(int handle) {
    RealRegisters r = real_registers();
    r.eax = 0x3E00;
    r.ebx = uint32_t(handle);
    dos_call(r);
}

// ---------------------------------------------------------------------------
// Environment and text.

const char* pc_getenv(const char* name) {
    if (!name || !boot_info->env_segment) return nullptr;
    const char* entry = reinterpret_cast<const char*>(pc_linear(uint32_t(boot_info->env_segment) << 4));
    size_t length = std::strlen(name);
    // The block is a list of NAME=value strings ended by an empty one.
    while (*entry) {
        // The check for '=' stops a mere prefix from matching, as PATH would match PATHEXT. The
        // result points into the environment block itself and is not a copy.
        if (std::strncmp(entry, name, length) == 0 && entry[length] == '=') return entry + length + 1;
        entry += std::strlen(entry) + 1;
    }
    return nullptr;
}

void pc_print(const char* text) {
    if (!text) return;
    // The console wants a carriage return before every line feed.
    uint8_t* out = transfer_buffer();
    // One pass of the inner loop can add two bytes, so it stops two short of the end. With a size
    // of 100, a line feed met at n = 97 fills bytes 97 and 98. The size must exceed 2, or the
    // outer loop would make no progress.
    int32_t limit = transfer_size() - 2;
    while (*text) {
        int32_t n = 0;
        while (*text && n < limit) {
            if (*text == '\n') out[n++] = '\r';
            out[n++] = uint8_t(*text++);
        }
        RealRegisters r = real_registers();
        r.eax = 0x4000;
        // Handle 1 is standard output, so the text follows a redirection.
        r.ebx = 1;
        r.ecx = uint32_t(n);
        r.edx = boot_info->xfer_offset;
        dos_call(r);
    }
}


