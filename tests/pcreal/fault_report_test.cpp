// The report of a CPU exception, from the frame the interrupt entry built.
#include <gtest/gtest.h>

#include <string>

#include "pcreal/fault_report.h"

namespace {

// The registers at the fault, stack pointer as PUSHAD saved it.
InterruptFrame frame(uint32_t vector, std::initializer_list<uint32_t> pushed_by_processor) {
    // Zeroes everything first, so the words of rest that a case does not push read as 0.
    InterruptFrame f{};
    f.gs = 0x10, f.fs = 0x10, f.es = 0x10, f.ds = 0x0010;
    // Each general register has a value of its own, so a swapped pair shows in the text.
    f.edi = 0x77777777, f.esi = 0x66666666, f.ebp = 0x55555555, f.esp = 0x00102000;
    f.ebx = 0x22222222, f.edx = 0x44444444, f.ecx = 0x33333333, f.eax = 0x11111111;
    f.vector = vector;
    int i = 0;
    // The words lie in stack order, lowest address first: the error code if there is one, then
    // EIP, CS and EFLAGS.
    for (uint32_t word : pushed_by_processor) f.rest[i++] = word;
    return f;
}

std::string report(const InterruptFrame& f) {
    char text[400];
    // The returned length must match the terminated text, so a missing terminator or a wrong count
    // fails in each test that uses this helper.
    int length = describe_fault(f, text, sizeof text);
    EXPECT_EQ(length, int(std::string(text).size()));
    return text;
}

TEST(PcrealFaultReport, NamesTheExceptionAndTakesTheErrorCodeOnlyWhereTheProcessorPushesOne) {
    struct Case {
        uint32_t vector;
        std::initializer_list<uint32_t> pushed;
        const char* first_line;
        // The saved value 00102000 is the address of the vector. Above it lie the vector and three
        // words, 10h bytes, or 14h with an error code, and the faulting code's stack pointer is
        // past them.
        const char* esp;  // the stack pointer of the faulting code
    } cases[] = {
        {0x00, {0x00401234, 0x08, 0x00000202},
         "MOLVO stopped: CPU exception 00h (divide error), error code 0000, at 0008:00401234\n", "ESP=00102010"},
        {0x0D, {0x0018, 0x00405678, 0x08, 0x00010246},
         "MOLVO stopped: CPU exception 0Dh (general protection), error code 0018, at 0008:00405678\n",
         "ESP=00102014"},
        {0x06, {0x0040ABCD, 0x08, 0x00000002},
         "MOLVO stopped: CPU exception 06h (invalid opcode), error code 0000, at 0008:0040ABCD\n", "ESP=00102010"},
        {0x08, {0, 0x00400000, 0x08, 0x00000002},
         "MOLVO stopped: CPU exception 08h (double fault), error code 0000, at 0008:00400000\n", "ESP=00102014"},
        {0x21, {0x00400010, 0x08, 0x00000202},
         "MOLVO stopped: CPU exception 21h (unexpected interrupt), error code 0000, at 0008:00400010\n",
         "ESP=00102010"},
    };
    for (const Case& c : cases) {
        std::string text = report(frame(c.vector, c.pushed));
        // The cut includes the newline. Without one, npos + 1 is 0, the cut is empty and the
        // comparison fails.
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.first_line);
        EXPECT_NE(text.find(c.esp), std::string::npos) << text;
    }
}

TEST(PcrealFaultReport, ShowsEveryRegisterInFourLines) {
    std::string text = report(frame(0x0D, {0x0018, 0x00405678, 0x08, 0x00010246}));
    // Four pushed words put ESP at 00102000 + 14h.
    EXPECT_EQ(text.substr(text.find('\n') + 1),
              "EAX=11111111 EBX=22222222 ECX=33333333 EDX=44444444\n"
              "ESI=66666666 EDI=77777777 EBP=55555555 ESP=00102014\n"
              "DS=0010 ES=0010 FS=0010 GS=0010 EFLAGS=00010246\n");
}

}  // namespace
