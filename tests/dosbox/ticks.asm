; TICKS.COM: prints the BIOS time-of-day count (INT 1Ah function 00h, 18.2
; ticks a second since midnight) in decimal, so that a test can tell whether
; the DOS clock went on while a program ran.
; Assembled with: nasm -f bin -o TICKS.COM ticks.asm
bits 16
org 0x100

    xor ah, ah
    int 0x1A                ; CX:DX = ticks since midnight
    mov ax, dx
    mov dx, cx
    mov di, digits_end
    mov bx, 10
.next_digit:                ; DX:AX / 10, one 16-bit half at a time
    push ax
    mov ax, dx
    xor dx, dx
    div bx
    mov cx, ax              ; high half of the quotient
    pop ax
    div bx
    add dl, '0'
    dec di
    mov [di], dl
    mov dx, cx
    mov si, ax
    or si, dx
    jnz .next_digit
    mov dx, di
    mov ah, 0x09
    int 0x21
    mov ax, 0x4C00
    int 0x21

digits: times 10 db 0
digits_end: db 13, 10, "$"
