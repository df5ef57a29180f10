; The 32-bit side of the program image: its entry, the switches to real
; mode and back, and the entry points of the interrupt table.
; Assembled with: nasm -f elf32 -I pcreal/ -I BUILD/pcreal/ entry.asm
; (boot_layout.inc is made at build time from pcreal/boot.h).
bits 32

%include "boot_layout.inc"
%include "segments.inc"

PM_STACK_SIZE equ 0x10000

extern pcreal_start
extern pcreal_interrupt
extern pcreal_irq_from_real

global _start32
global pcreal_to_real
global pcreal_leave
global pcreal_back_from_real
global pcreal_irq_entry
global boot_info
global to_real_far
global irq_back_far
global exit_far
global isr_table

section .text.entry progbits alloc exec nowrite align=16
; Entered from the start-up code in protected mode, interrupts disabled:
; EBX = where the image was put, ESI = the start-up code's BootInfo. The
; image is linked at 0; its relocation list (R_386_RELATIVE entries) says
; which 32-bit words get the load address added. Nothing before the loop
; may use an absolute address.
_start32:
    load_segments DATA32
    mov ecx, [ebx + ImageHeader.relocations_start]
    mov edx, [ebx + ImageHeader.relocations_end]
.relocate:
    cmp ecx, edx
    jae .relocated
    cmp byte [ebx + ecx + 4], 8
    jne .next
    mov eax, [ebx + ecx]
    add [ebx + eax], ebx
.next:
    add ecx, 8
    jmp .relocate
.relocated:
    jmp .flushed            ; code was patched: start fetching anew
.flushed:
    mov edi, [ebx + ImageHeader.file_end]    ; the static buffers after the file's bytes
    mov ecx, [ebx + ImageHeader.memory_end]
    sub ecx, edi
    add edi, ebx
    xor eax, eax
    cld
    rep stosb
    mov esp, pm_stack_top
    mov [boot_info], esi
    call pcreal_start
.halt:
    hlt
    jmp .halt

section .text
; One call into real mode with the request in BootInfo; interrupts must be
; disabled. The stack pointer is kept so that interrupts passed up from
; real mode, and calls they make, run below this frame.
pcreal_to_real:
    pushad
    push dword [saved_pm_esp]
    mov [saved_pm_esp], esp
    jmp far [to_real_far]
pcreal_back_from_real:
    load_segments DATA32
    mov esp, [saved_pm_esp]
    pop dword [saved_pm_esp]
    popad
    ret

; A hardware interrupt arrived in real mode for a vector the program has
; taken; the start-up code came up to protected mode with its number.
pcreal_irq_entry:
    load_segments DATA32
    mov esp, [saved_pm_esp]
    cld
    mov eax, [boot_info]
    movzx eax, word [eax + BootInfo.irq_vector]
    push eax
    call pcreal_irq_from_real
    add esp, 4
    jmp far [irq_back_far]

; Back to DOS for good (the start-up code frees the memory and exits).
pcreal_leave:
    cli
    jmp far [exit_far]

; The interrupt table's entries: the vector number, then one common path
; that hands the saved registers to pcreal_interrupt.
%assign v 0
%rep 256
isr_ %+ v:
    push dword v
    jmp isr_common
%assign v v+1
%endrep

isr_common:
    pushad
    push ds
    push es
    push fs
    push gs
    mov ax, DATA32
    mov ds, ax
    mov es, ax
    mov fs, ax
    mov gs, ax
    cld
    push esp
    call pcreal_interrupt
    add esp, 4
    pop gs
    pop fs
    pop es
    pop ds
    popad
    add esp, 4
    iretd

section .data
align 4
isr_table:
%assign v 0
%rep 256
    dd isr_ %+ v
%assign v v+1
%endrep
; Far pointers (offset, selector) into the start-up code's 16-bit code.
to_real_far: dd 0
             dw 0
irq_back_far: dd 0
              dw 0
exit_far: dd 0
          dw 0

section .bss
alignb 16
boot_info: resd 1
saved_pm_esp: resd 1
alignb 16
pm_stack: resb PM_STACK_SIZE
pm_stack_top:

section .note.GNU-stack noalloc noexec nowrite progbits
