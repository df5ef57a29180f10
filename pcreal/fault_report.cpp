// The report of a CPU exception.
#include "pcreal/fault_report.h"

#include <cstdarg>

#include "pcreal/runtime.h"

namespace {

// The index is the vector number, so the order is fixed and "reserved" must hold place 15. Vectors
// from 18 up get the fallback text.
const char* exception_name(uint32_t v) {
    static const char* const names[] = {
        "divide error", "debug", "non-maskable interrupt", "breakpoint", "overflow", "bound range",
        "invalid opcode", "no coprocessor", "double fault", "coprocessor segment overrun",
        "invalid TSS", "segment not present", "stack fault", "general protection", "page fault",
        "reserved", "floating-point error", "alignment check",
    };
    return v < sizeof names / sizeof names[0] ? names[v] : "unexpected interrupt";
}

// For these vectors the processor pushes an error code below EIP, which moves the rest of the
// frame up by one entry.
bool has_error_code(uint32_t v) { return v == 8 || (v >= 10 && v <= 14) || v == 17; }

// Passes its variable arguments on as the va_list that format_text takes.
int format(char* text, size_t size, const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    int length = format_text(text, size, pattern, arguments);
    va_end(arguments);
    return length;
}

}  // namespace

int describe_fault(const InterruptFrame& f, char* text, size_t size) {
    uint32_t v = f.vector;
    const uint32_t* p = f.rest;
    // Stepping p past the error code puts EIP, CS and EFLAGS at p[0] to p[2] in both layouts:
    // rest[1] to rest[3] for vector 13, rest[0] to rest[2] for vector 0.
    uint32_t error = has_error_code(v) ? *p++ : 0;
    uint32_t eip = p[0], cs = p[1], eflags = p[2];
    // PUSHAD saved the stack pointer below the vector, the error code and
    // the processor's EIP, CS and EFLAGS.
    uint32_t esp = f.esp + 4 + (has_error_code(v) ? 4 : 0) + 12;
    // ESP is the saved value plus 16, or plus 20 with an error code. Selectors are 16 bits wide,
    // so the upper halves of their slots are masked off.
    return format(text, size,
                  "MOLVO stopped: CPU exception %02Xh (%s), error code %04X, at %04X:%08X\n"
                  "EAX=%08X EBX=%08X ECX=%08X EDX=%08X\n"
                  "ESI=%08X EDI=%08X EBP=%08X ESP=%08X\n"
                  "DS=%04X ES=%04X FS=%04X GS=%04X EFLAGS=%08X\n",
                  unsigned(v), exception_name(v), unsigned(error), unsigned(cs & 0xFFFF), unsigned(eip),
                  unsigned(f.eax), unsigned(f.ebx), unsigned(f.ecx), unsigned(f.edx), unsigned(f.esi),
                  unsigned(f.edi), unsigned(f.ebp), unsigned(esp), unsigned(f.ds & 0xFFFF),
                  unsigned(f.es & 0xFFFF), unsigned(f.fs & 0xFFFF), unsigned(f.gs & 0xFFFF), unsigned(eflags));
}
