# The image's bytes, its relocation check, the start-up code with the image
# as payload, and the MZ header in front: MOLVO.EXE.
execute_process(COMMAND ${READELF} -rW ${ELF} OUTPUT_VARIABLE relocations COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "R_386_[A-Z0-9_]+" kinds "${relocations}")
list(REMOVE_DUPLICATES kinds)
list(REMOVE_ITEM kinds R_386_RELATIVE)
if(kinds)
  message(FATAL_ERROR "the image has relocations the entry code cannot apply: ${kinds}")
endif()
execute_process(COMMAND ${OBJCOPY} -O binary ${ELF} ${WORK}/image.bin COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${NASM} -f bin -I ${SOURCE}/ -DIMAGE="${WORK}/image.bin" -o ${WORK}/load.bin ${SOURCE}/start.asm
                COMMAND_ERROR_IS_FATAL ANY)
file(SIZE ${WORK}/load.bin load_size)
execute_process(COMMAND ${NASM} -f bin -DLOAD="${WORK}/load.bin" -DLOAD_SIZE=${load_size} -o ${EXE}
                ${SOURCE}/mz_header.asm COMMAND_ERROR_IS_FATAL ANY)
