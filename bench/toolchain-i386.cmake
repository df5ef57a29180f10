# The i386 build of the benchmark of MOLVO.EXE (preset i386): Linux programs
# compiled as MOLVO.EXE's image is (pcreal/toolchain.cmake: a 386, tuned for
# the 486, no position-independent code, no floating point), so that
# callgrind counts the instructions MOLVO.EXE runs.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(MOLVO_I386_FLAGS "-m32 -march=i386 -mtune=i486 -fno-pic -fno-pie -mgeneral-regs-only")
set(CMAKE_C_FLAGS_INIT "${MOLVO_I386_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${MOLVO_I386_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -no-pie")
