// The text MOLVO.EXE prints when the processor raises an exception: free of
// any PC and C library, so that the tests can read it on the host.
#pragma once

#include <cstddef>
#include <cstdint>

// What the interrupt entry (entry.asm) pushed, lowest address first, then
// what the processor pushed.
struct InterruptFrame {
    uint32_t gs, fs, es, ds;
    uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
    uint32_t vector;
    uint32_t rest[4];  // [error code,] EIP, CS, EFLAGS
};

// The exception's number and name, its error code, where it happened and
// the registers as they were there, in four lines; returns the length, as
// snprintf does.
int describe_fault(const InterruptFrame& frame, char* text, size_t size);
