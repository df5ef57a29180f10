# The 32-bit protected-mode image of MOLVO.EXE: Debian's gcc with its 32-bit
# multilib, used freestanding (no C library, no exceptions, no RTTI, no
# floating point), for a 386 and later. -fbuiltin keeps the compiler's own
# memcpy, memset and the like, which -ffreestanding turns off: a copy of four
# bytes is then one move, not a call of the runtime's string copy.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(MOLVO_FREESTANDING_FLAGS "-m32 -march=i386 -mtune=i486 -fcf-protection=none -ffreestanding -fbuiltin -fno-exceptions -fno-rtti -fno-pic -fno-pie \
-mgeneral-regs-only -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics \
-fno-delete-null-pointer-checks")
set(CMAKE_C_FLAGS_INIT "${MOLVO_FREESTANDING_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${MOLVO_FREESTANDING_FLAGS}")
