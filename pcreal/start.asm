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
; Assembled with: nasm -f bin -I pcreal/ -DIMAGE="file" start.asm
bits 16
cpu 386
org 0

%include "selectors.inc"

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

; The image begins with its own header (see image.ld).
IMG_ENTRY equ 0
IMG_FILE_END equ 12
IMG_MEMORY_END equ 16
IMG_MAGIC equ 20

start:
    jmp near begin
    align 4

; ---------------------------------------------------------------------------
; The block shared with the image (pcreal/boot.h declares it as BootInfo).
boot_info:
stub_linear:     dd 0      ; linear address of this segment
stub_segment:    dw 0
xfer_offset:     dw 0      ; transfer buffer: stub_segment:xfer_offset
image_linear:    dd 0
memory_end:      dd 0      ; first linear address past the extended memory block
psp_segment:     dw 0
env_segment:     dw 0
to_real_offset:  dd to_real16       ; CODE16 entry: one call into real mode
irq_stubs_offset: dd rm_irq_stubs   ; real-mode entries of the passed-up vectors
exit_offset:     dd exit16          ; CODE16 entry: back to DOS
pm_return:       dd 0               ; far pointer into the image: after a call
                 dw CODE32, 0
pm_irq:          dd 0               ; far pointer into the image: an interrupt from real mode
                 dw CODE32, 0
pm_idtr:         dw 0               ; the image's interrupt table
                 dd 0
                 dw 0
call_eax:        dd 0
call_ebx:        dd 0
call_ecx:        dd 0
call_edx:        dd 0
call_esi:        dd 0
call_edi:        dd 0
call_ebp:        dd 0
call_ds:         dw 0
call_es:         dw 0
call_flags:      dw 0      ; in: the caller's flags (IF); out: the flags after the call
call_vector:     dw 0      ; the interrupt called; 0FFFFh: call_target as it stands
call_target:     dd 0      ; segment:offset called as an interrupt handler
irq_vector:      dw 0      ; the vector of an interrupt passed up
rm_sp:           dw 0      ; top of the free real-mode stack
saved_rm_sp:     dw 0      ; interrupted real-mode stack while passed up
saved_rm_ss:     dw 0
pic_masks:       dw 0      ; master, slave at start
a20_was_on:      dw 0
xms_handle:      dw 0
exit_code:       dw 0
xfer_size:       dw XFER_SIZE
saved_ivt_offset: dw saved_ivt
irq_back_offset: dd irq_back16
boot_info_end:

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
    dq 0x00CF9A000000FFFF  ; CODE32: base 0, 4 GiB, 32-bit
    dq 0x00CF92000000FFFF  ; DATA32: base 0, 4 GiB
gdt_code16:
    dq 0x00009A000000FFFF  ; CODE16: base stub_linear, 64 KiB, 16-bit
gdt_data16:
    dq 0x000092000000FFFF  ; DATA16: base stub_linear, 64 KiB
gdt_end:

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
begin:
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
    jnz .real_mode
.no_386:
    mov dx, msg_no_386
    jmp fail
.v86:
    mov dx, msg_v86
    jmp fail
.real_mode:
    cmp dword [payload + IMG_MAGIC], 0x4F564C4D   ; "MLVO"
    je .image_ok
    mov dx, msg_image
    jmp fail
.image_ok:

    ; XMS driver and its entry point.
    mov ax, 0x4300
    int 0x2F
    cmp al, 0x80
    je .have_xms
    mov dx, msg_no_xms
    jmp fail
.have_xms:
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
    je .a20_on
    mov dx, msg_no_a20
    jmp fail
.a20_on:

    ; The largest free block, capped; it must hold the image, its static
    ; buffers and a heap.
    mov ah, 0x08
    mov bl, 0
    call far [xms_entry]
    movzx ebx, ax
    cmp ebx, MEMORY_MAX_KB
    jbe .size_ok
    mov ebx, MEMORY_MAX_KB
.size_ok:
    mov eax, [payload + IMG_MEMORY_END]
    add eax, 4095 + 4096    ; page alignment of the block's start
    shr eax, 10
    add eax, HEAP_MIN_KB
    cmp ebx, eax
    jae .enough
.no_memory:
    call a20_restore
    mov dx, msg_memory
    jmp fail
.enough:
    mov dx, bx
    mov ah, 0x09
    call far [xms_entry]
    cmp ax, 1
    jne .no_memory
    mov [xms_handle], dx
    mov ah, 0x0C            ; lock: DX:BX is the linear address
    call far [xms_entry]
    cmp ax, 1
    je .locked
    mov dx, [xms_handle]
    mov ah, 0x0A
    call far [xms_entry]
    jmp .no_memory
.locked:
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

    ; Copy the image into extended memory.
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
    je .copied
    call xms_release
    mov dx, msg_image
    jmp fail
.copied:

    ; The payload is no longer needed: the transfer buffer and the
    ; real-mode stack take its place, and DOS gets the rest back.
    mov word [xfer_offset], payload
    mov word [rm_sp], payload + XFER_SIZE + RM_STACK_SIZE
    cli
    mov sp, payload + XFER_SIZE + RM_STACK_SIZE
    sti
    mov bx, payload + XFER_SIZE + RM_STACK_SIZE + 15
    shr bx, 4
    add bx, 0x10            ; the PSP's 256 bytes before this segment
    mov es, [psp_segment]
    mov ah, 0x4A
    int 0x21
    jnc .shrunk
    call xms_release
    mov dx, msg_shrink
    jmp fail
.shrunk:

    ; Linear addresses of this segment, the descriptors and the far jumps.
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
    add eax, [payload + IMG_ENTRY]
    mov [image_far], eax

    ; Keep the interrupt table and the interrupt controller masks for the
    ; way back.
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
    in al, 0x21
    mov [pic_masks], al
    in al, 0xA1
    mov [pic_masks + 1], al

    ; Non-maskable interrupts stay enabled; the image installs its table
    ; before it enables interrupts again. The image starts with clean flags:
    ; DOS may leave the I/O privilege and nested-task bits set (DOSBox
    ; does), and IRET in protected mode with the nested-task bit set is a
    ; task switch.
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
    cmp word [call_vector], 0xFFFF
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
