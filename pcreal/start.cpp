// The image's C++ entry: static constructors, heap, interrupt table, the
// command line from the PSP, then the DOS host.
#include <cstring>

#include "dos/dos_host.h"
#include "dos/pc.h"
#include "pcreal/boot.h"

extern "C" {
using Constructor = void (*)();
extern Constructor __init_array_start[], __init_array_end[];
extern char __memory_end[];
}

namespace {

constexpr int MAX_ARGUMENTS = 32;
char program_name[128];
char command_tail[128];
char* arguments[MAX_ARGUMENTS + 1];

// argv[0] is the program's full path, which DOS keeps after the
// environment's closing empty string and a word count.
void read_program_name() {
    const char* env = reinterpret_cast<const char*>(pc_linear(uint32_t(boot_info->env_segment) << 4));
    if (!boot_info->env_segment) return;
    while (*env) env += std::strlen(env) + 1;
    env += 1 + 2;
    std::strncpy(program_name, env, sizeof program_name - 1);
}

int split_command_tail() {
    const uint8_t* psp = pc_linear(uint32_t(boot_info->psp_segment) << 4);
    int length = psp[0x80] < 127 ? psp[0x80] : 127;
    std::memcpy(command_tail, psp + 0x81, size_t(length));
    command_tail[length] = 0;
    int argc = 0;
    arguments[argc++] = program_name;
    char* c = command_tail;
    while (argc < MAX_ARGUMENTS) {
        while (*c == ' ' || *c == '\t' || *c == '\r') *c++ = 0;
        if (!*c) break;
        arguments[argc++] = c;
        while (*c && *c != ' ' && *c != '\t' && *c != '\r') ++c;
    }
    arguments[argc] = nullptr;
    return argc;
}

}  // namespace

extern "C" [[noreturn]] void pcreal_start() {
    heap_install(uintptr_t(__memory_end), boot_info->memory_end);
    for (Constructor* c = __init_array_start; c < __init_array_end; ++c) (*c)();
    interrupts_install();
    pc_enable();
    read_program_name();
    int argc = split_command_tail();
    pc_exit(dos_main(argc, arguments));
}
