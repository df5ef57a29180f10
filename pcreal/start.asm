; The real-mode start-up of MOLVO.EXE and the real-mode half of every mode
; switch. This is the load module of the MZ file (mz_header.asm puts the
; header in front of it); the 32-bit program image follows it as its
; payload.
;
; Start-up: check for a 386, refuse virtual-8086 mode, enable A20 and take
; extended memory through XMS, copy the image there, build flat 4 GiB code
; and data descriptors with base 0 and enter the image in protected mode.
; Afterwards this segment holds the transfer buffer and the real-mode stack
; for the calls that the image makes to DOS and the BIOS, the entry points
; through which hardware interrupts that arrive in real mode are passed up
; to protected mode, and the way back to DOS.
;
; Assembled with: nasm -f bin -I pcreal/ -I BUILD/pcreal/ -DIMAGE="file" start.asm
; (boot_layout.inc is made at build time from pcreal/boot.h).
bits 16
cpu 386
org 0

%include "boot_layout.inc"
%include "segments.inc"

; From 16-bit protected mode to real mode at label %1: protection off, then
; a far jump to this segment, whose paragraph the start-up writes at the
; word named %2.
%macro real_mode_jump 2
    mov eax, cr0
    and al, 0xFE
    mov cr0, eax
    db 0xEA
    dw %1
%2: dw 0
%endmacro

XFER_SIZE equ 0x8000       ; transfer buffer below 1 MiB for file calls
RM_STACK_SIZE equ 0x4000   ; real-mode stack for calls from protected mode
RM_FRAME equ 0x1000        ; stack room of one nested call
HEAP_MIN_KB equ 1024       ; extended memory above the image that must be free
MEMORY_MAX_KB equ 32768    ; extended memory taken at most

start:
    jmp near begin
    align 4

; ---------------------------------------------------------------------------
; The block shared with the image: BootInfo of pcreal/boot.h, each field
; also a label of its own. The offsets point into this segment, the far
; pointers back into the image are filled in by the image.
boot_info:
    istruc BootInfo
        at BootInfo.to_real_offset, dd to_real16      ; CODE16 entry: one call into real mode
        at BootInfo.irq_stubs_offset, dd rm_irq_stubs ; real-mode entries of the passed-up vectors
        at BootInfo.exit_offset, dd exit16            ; CODE16 entry: back to DOS
        at BootInfo.pm_return_selector, dw CODE32
        at BootInfo.pm_irq_selector, dw CODE32
        at BootInfo.xfer_size, dw XFER_SIZE
        at BootInfo.saved_ivt_offset, dw saved_ivt
        at BootInfo.irq_back_offset, dd irq_back16
    iend
boot_info_labels boot_info
pm_idtr equ pm_idt_limit       ; the image's interrupt table, as LIDT reads it
pm_return equ pm_return_offset ; far pointer into the image: after a call
pm_irq equ pm_irq_offset       ; far pointer into the image: an interrupt from real mode

xms_entry:       dd 0
block_start:     dd 0
rm_idtr:         dw 0x3FF
                 dd 0
image_far:       dd 0      ; far pointer to the image's entry
                 dw CODE32
gdtr:            dw gdt_end - gdt - 1
                 dd 0

    align 8
gdt:
    dq 0
gdt_code32:
    dq 0x00CF9A000000FFFF  ; CODE32: base 0, 4 GiB, 32-bit
gdt_data32:
    dq 0x00CF92000000FFFF  ; DATA32: base 0, 4 GiB
gdt_code16:
    dq 0x00009A000000FFFF  ; CODE16: base stub_linear, 64 KiB, 16-bit
gdt_data16:
    dq 0x000092000000FFFF  ; DATA16: base stub_linear, 64 KiB
gdt_end:
; Each descriptor where its selector in pcreal/boot.h says (a negative
; count stops the assembly).
    times -((gdt_code32 - gdt) ^ CODE32) db 0
    times -((gdt_data32 - gdt) ^ DATA32) db 0
    times -((gdt_code16 - gdt) ^ CODE16) db 0
    times -((gdt_data16 - gdt) ^ DATA16) db 0

; XMS move of the image from conventional to extended memory.
xms_move:
move_length:     dd 0
move_src_handle: dw 0
move_src_offset: dd 0      ; segment:offset while the handle is 0
move_dst_handle: dw 0
move_dst_offset: dd 0

; ---------------------------------------------------------------------------
; Messages.
msg_no_386:   db "MOLVO needs a 386 or later processor.", 13, 10, "$"
msg_v86:      db "MOLVO cannot run in virtual 8086 mode: start DOS without EMM386 or Windows.", 13, 10, "$"
msg_no_xms:   db "MOLVO needs an XMS driver (HIMEM.SYS) for its extended memory.", 13, 10, "$"
msg_no_a20:   db "MOLVO could not enable the A20 line.", 13, 10, "$"
msg_memory:   db "MOLVO needs more extended memory: a 386 with 8 MB.", 13, 10, "$"
msg_image:    db "MOLVO.EXE is damaged: its program image is missing.", 13, 10, "$"
msg_shrink:   db "MOLVO could not resize its conventional memory block.", 13, 10, "$"

fail:                       ; DS:DX: message; exit code 1
    mov ah, 0x09
    int 0x21
    mov ax, 0x4C01
    int 0x21

; ---------------------------------------------------------------------------
; The start-up, step by step. A step that finds the PC unable to run the
; program prints why and ends it (fail, fail_released); every step before
; it has left DOS as it was, or is undone there.
begin:
    ; This segment for data and stack; the PSP and the environment noted.
    mov ax, cs
    mov ds, ax
    mov [psp_segment], es
    mov [stub_segment], ax
    cli
    mov ss, ax
    mov sp, startup_stack_top
    sti
    mov ax, [es:0x2C]
    mov [env_segment], ax

    call check_processor
    call check_image
    call enable_a20
    call take_extended_memory
    call copy_image
    ; The payload is no longer needed: the transfer buffer and the
    ; real-mode stack take its place.
    mov word [xfer_offset], payload
    mov word [rm_sp], payload + XFER_SIZE + RM_STACK_SIZE
    cli
    mov sp, payload + XFER_SIZE + RM_STACK_SIZE
    sti
    call give_back_conventional_memory
    call prepare_descriptors
    call keep_vectors_and_masks
    jmp enter_image

; A 386 or later in real mode.
check_processor:
    ; An 8086 or 80186 keeps flags bits 12-15 set; SMSW exists from the
    ; 286 on.
    pushf
    pop ax
    and ax, 0xF000
    cmp ax, 0xF000
    je .no_386
    ; A memory manager or a DOS box runs DOS in virtual-8086 mode: the
    ; protection bit is then already set, and there is no way in here. This
    ; test comes before the one below, whose POPF such a monitor traps and
    ; emulates as it likes.
    smsw ax
    test al, 1
    jnz .v86
    ; A 286 in real mode keeps bits 12-14 clear. The flags are put back
    ; afterwards: a nested-task bit left set would turn a later IRET in
    ; protected mode into a task switch.
    pushf
    mov ax, 0x7000
    push ax
    popf
    pushf
    pop ax
    popf
    test ax, 0x7000
    jz .no_386
    ret
.no_386:
    mov dx, msg_no_386
    jmp fail
.v86:
    mov dx, msg_v86
    jmp fail

; The program image after this code, with its header.
check_image:
    cmp dword [payload + ImageHeader.magic], IMAGE_MAGIC
    jne .damaged
    ret
.damaged:
    mov dx, msg_image
    jmp fail

; The XMS driver's entry point, and A20 on (its state before noted).
enable_a20:
    mov ax, 0x4300
    int 0x2F
    cmp al, 0x80
    jne .no_xms
    push es
    mov ax, 0x4310
    int 0x2F
    mov [xms_entry], bx
    mov [xms_entry + 2], es
    pop es
    mov ah, 0x07            ; A20 state before we change it
    call far [xms_entry]
    mov [a20_was_on], ax
    mov ah, 0x03            ; global enable A20
    call far [xms_entry]
    cmp ax, 1
    jne .no_a20
    ret
.no_xms:
    mov dx, msg_no_xms
    jmp fail
.no_a20:
    mov dx, msg_no_a20
    jmp fail

; The largest free XMS block, capped, allocated and locked: it must hold the
; image, its static buffers and a heap. memory_end and image_linear (the
; block's first page) noted.
take_extended_memory:
    mov ah, 0x08
    mov bl, 0
    call far [xms_entry]
    movzx ebx, ax
    cmp ebx, MEMORY_MAX_KB
    jbe .size_ok
    mov ebx, MEMORY_MAX_KB
.size_ok:
    mov eax, [payload + ImageHeader.memory_end]
    add eax, 4095 + 4096    ; page alignment of the block's start
    shr eax, 10
    add eax, HEAP_MIN_KB
    cmp ebx, eax
    jb .no_memory
    mov dx, bx
    mov ah, 0x09
    call far [xms_entry]
    cmp ax, 1
    jne .no_memory
    mov [xms_handle], dx
    mov ah, 0x0C            ; lock: DX:BX is the linear address
    call far [xms_entry]
    cmp ax, 1
    jne .not_locked
    shl edx, 16
    mov dx, bx
    mov [block_start], edx
    mov dx, [xms_handle]
    mov ah, 0x0E            ; handle information: DX = size in KB
    call far [xms_entry]
    movzx eax, dx
    shl eax, 10
    add eax, [block_start]
    mov [memory_end], eax
    mov edx, [block_start]
    add edx, 4095
    and edx, 0xFFFFF000
    mov [image_linear], edx
    ret
.not_locked:
    mov dx, [xms_handle]
    mov ah, 0x0A
    call far [xms_entry]
.no_memory:
    call a20_restore
    mov dx, msg_memory
    jmp fail

; The image into extended memory at image_linear.
copy_image:
    mov eax, payload_end - payload
    inc eax
    and al, 0xFE
    mov [move_length], eax
    mov word [move_src_handle], 0
    mov word [move_src_offset], payload
    mov ax, cs
    mov [move_src_offset + 2], ax
    mov ax, [xms_handle]
    mov [move_dst_handle], ax
    mov eax, [image_linear]
    sub eax, [block_start]
    mov [move_dst_offset], eax
    mov si, xms_move
    mov ah, 0x0B
    call far [xms_entry]
    cmp ax, 1
    jne .failed
    ret
.failed:
    mov dx, msg_image
    jmp fail_released

; DOS gets the memory past the real-mode stack back.
give_back_conventional_memory:
    mov bx, payload + XFER_SIZE + RM_STACK_SIZE + 15
    shr bx, 4
    add bx, 0x10            ; the PSP's 256 bytes before this segment
    push es
    mov es, [psp_segment]
    mov ah, 0x4A
    int 0x21
    pop es
    jc .failed
    ret
.failed:
    mov dx, msg_shrink
    jmp fail_released

; Linear addresses of this segment, the descriptors and the far jumps.
prepare_descriptors:
    movzx eax, word [stub_segment]
    shl eax, 4
    mov [stub_linear], eax
    mov ebx, eax
    mov [gdt_code16 + 2], ax
    mov [gdt_data16 + 2], ax
    shr eax, 16
    mov [gdt_code16 + 4], al
    mov [gdt_data16 + 4], al
    mov eax, ebx
    add eax, gdt
    mov [gdtr + 2], eax
    mov ax, [stub_segment]
    mov [patch_real_call], ax
    mov [patch_irq_back], ax
    mov [patch_exit], ax
    mov eax, [image_linear]
    add eax, [payload + ImageHeader.entry]
    mov [image_far], eax
    ret

; The interrupt table and the interrupt controller masks kept for the way
; back; DOS's Ctrl-C and critical-error handlers taken.
keep_vectors_and_masks:
    push es
    push ds
    push ds
    pop es
    xor si, si
    mov ds, si
    mov di, saved_ivt
    mov cx, 512
    cld
    rep movsw
    pop ds
    xor ax, ax
    mov es, ax
    mov word [es:0x23 * 4], ctrl_c
    mov [es:0x23 * 4 + 2], cs
    mov word [es:0x24 * 4], critical_error
    mov [es:0x24 * 4 + 2], cs
    pop es
    in al, 0x21
    mov [pic_masks], al
    in al, 0xA1
    mov [pic_masks + 1], al
    ret

; Protected mode and the image's entry. Non-maskable interrupts stay
; enabled; the image installs its table before it enables interrupts
; again. The image starts with clean flags: DOS may leave the I/O privilege
; and nested-task bits set (DOSBox does), and IRET in protected mode with
; the nested-task bit set is a task switch.
enter_image:
    push word 0x0002
    popf
    o32 lgdt [gdtr]
    mov ebx, [image_linear]
    mov esi, [stub_linear]
    add esi, boot_info
    mov eax, cr0
    or al, 1
    mov cr0, eax
    jmp dword far [image_far]

; The XMS block given back before the message of a failed step.
fail_released:
    push dx
    call xms_release
    pop dx
    jmp fail

; XMS block freed, A20 as it was (real mode, DS = this segment).
xms_release:
    mov dx, [xms_handle]
    mov ah, 0x0D
    call far [xms_entry]
    mov dx, [xms_handle]
    mov ah, 0x0A
    call far [xms_entry]
a20_restore:
    cmp word [a20_was_on], 1
    je .done
    mov ah, 0x04
    call far [xms_entry]
.done:
    ret

; ---------------------------------------------------------------------------
; One call into real mode. Entered from the image with interrupts disabled,
; in 16-bit protected mode (CODE16); the image keeps its own stack pointer.
to_real16:
    load_segments DATA16
    mov sp, [rm_sp]
    real_mode_jump real_call, patch_real_call
real_call:
    mov ax, cs
    mov ds, ax
    mov ss, ax
    o32 lidt [rm_idtr]
    sub word [rm_sp], RM_FRAME
    cmp word [call_vector], CALL_TARGET
    je .target_set
    movzx bx, byte [call_vector]
    shl bx, 2
    xor ax, ax
    mov es, ax
    mov eax, [es:bx]
    mov [call_target], eax
.target_set:
    ; An interrupt frame as INT builds it: the caller's flags, then the way
    ; back; the handler starts with interrupts disabled, as after INT, and
    ; its IRET restores the caller's interrupt flag. Every input is read
    ; before that, while no interrupt can change this block.
    push word [call_flags]
    push cs
    push word .back
    push dword [call_target]
    mov eax, [call_eax]
    mov ebx, [call_ebx]
    mov ecx, [call_ecx]
    mov edx, [call_edx]
    mov esi, [call_esi]
    mov edi, [call_edi]
    mov ebp, [call_ebp]
    mov es, [call_es]
    mov ds, [call_ds]
    retf
.back:
    pushf
    cli
    mov [cs:call_eax], eax
    mov [cs:call_ebx], ebx
    mov [cs:call_ecx], ecx
    mov [cs:call_edx], edx
    mov [cs:call_esi], esi
    mov [cs:call_edi], edi
    mov [cs:call_ebp], ebp
    mov [cs:call_ds], ds
    mov [cs:call_es], es
    pop word [cs:call_flags]
    mov ax, cs
    mov ds, ax
    add word [rm_sp], RM_FRAME
    o32 lidt [pm_idtr]
    mov eax, cr0
    or al, 1
    mov cr0, eax
    jmp dword far [pm_return]

; ---------------------------------------------------------------------------
; Hardware interrupts that arrive in real mode (during a call above) for a
; vector the image has taken: up to protected mode, the image's handler,
; and back. One entry of 4 bytes per vector, 08h..0Fh then 70h..77h.
    align 4
rm_irq_stubs:
%assign v 0x08
%rep 8
    push byte v
    jmp short rm_irq_common_near
%assign v v+1
%endrep
%assign v 0x70
%rep 8
    push byte v
    jmp short rm_irq_common_near
%assign v v+1
%endrep
rm_irq_common_near:
    jmp rm_irq_common

rm_irq_common:
    pushad
    push ds
    push es
    push fs
    push gs
    mov ax, cs
    mov ds, ax
    mov bp, sp
    mov ax, [bp + 40]       ; the vector pushed by the entry
    mov [irq_vector], ax
    push word [saved_rm_ss]
    push word [saved_rm_sp]
    mov [saved_rm_ss], ss
    mov [saved_rm_sp], sp
    o32 lidt [pm_idtr]
    mov eax, cr0
    or al, 1
    mov cr0, eax
    jmp dword far [pm_irq]

; Back from the image's handler, in 16-bit protected mode.
irq_back16:
    load_segments DATA16
    real_mode_jump irq_back_real, patch_irq_back
irq_back_real:
    mov ax, cs
    mov ds, ax
    o32 lidt [rm_idtr]
    mov ss, [saved_rm_ss]
    mov sp, [saved_rm_sp]
    pop word [saved_rm_sp]
    pop word [saved_rm_ss]
    pop gs
    pop fs
    pop es
    pop ds
    popad
    add sp, 2
    iret

; ---------------------------------------------------------------------------
; Back to DOS for good. The image has put back the interrupt table and the
; controller masks; exit_code holds the code.
exit16:
    load_segments DATA16
    real_mode_jump exit_real, patch_exit
exit_real:
    mov ax, cs
    mov ds, ax
    mov ss, ax
    mov sp, [rm_sp]
    o32 lidt [rm_idtr]
    sti
    call xms_release
    mov al, [exit_code]
    mov ah, 0x4C
    int 0x21

; DOS's critical-error and Ctrl-C handlers while the program runs: the
; keyboard is the program's, so no prompt could be answered. Fail the call.
critical_error:
    mov al, 3
    iret
ctrl_c:
    iret

    align 16
saved_ivt:
    times 1024 db 0
    times 512 db 0
startup_stack_top:

    align 16
payload:
    incbin IMAGE
payload_end:
