/* The program image: linked at 0 as a position-independent executable and
   relocated by its entry code to wherever extended memory was found. The
   header at offset 0 is read by the start-up code: ImageHeader of
   pcreal/boot.h, field by field, which make_exe.cmake checks against the
   symbols each field stands for. */
ENTRY(_start32)
SECTIONS
{
    . = 0;
    .header : {
        LONG(_start32)
        LONG(__relocations_start)
        LONG(__relocations_end)
        LONG(__file_end)
        LONG(__memory_end)
        LONG(0x4F564C4D)
    }
    .text : { *(.text.entry) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    .dynamic : { *(.dynamic) }
    .dynsym : { *(.dynsym) }
    .dynstr : { *(.dynstr) }
    .hash : { *(.hash) }
    .gnu.hash : { *(.gnu.hash) }
    .got : { *(.got) *(.got.plt) }
    .rel.dyn : { *(.rel.dyn) *(.rel.*) }
    __relocations_start = ADDR(.rel.dyn);
    __relocations_end = ADDR(.rel.dyn) + SIZEOF(.rel.dyn);
    . = ALIGN(16);
    __file_end = .;
    .bss : { *(.bss .bss.*) *(COMMON) }
    . = ALIGN(16);
    __memory_end = .;
    /DISCARD/ : { *(.interp) *(.note.*) *(.comment) *(.eh_frame*) }
}
