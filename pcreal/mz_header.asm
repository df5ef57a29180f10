; The MZ header of MOLVO.EXE in front of its load module (start.asm).
; Assembled with: nasm -f bin -DLOAD="file" -DLOAD_SIZE=bytes mz_header.asm
bits 16

HEADER_SIZE equ 32
FILE_SIZE equ HEADER_SIZE + LOAD_SIZE
EXTRA_PARAGRAPHS equ 0x0C00     ; room past the load module for the start-up stack
LOAD_PARAGRAPHS equ (LOAD_SIZE + 15) / 16

    db "MZ"
    dw FILE_SIZE % 512          ; bytes in the last page
    dw (FILE_SIZE + 511) / 512  ; pages
    dw 0                        ; relocations
    dw HEADER_SIZE / 16         ; header paragraphs
    dw EXTRA_PARAGRAPHS         ; minimum extra paragraphs
    dw EXTRA_PARAGRAPHS         ; maximum: DOS keeps the rest for memory blocks
    dw LOAD_PARAGRAPHS          ; SS, relative to the load module
    dw 0x0400                   ; SP
    dw 0                        ; checksum
    dw 0                        ; IP
    dw 0                        ; CS
    dw 0x1C                     ; relocation table offset
    dw 0                        ; overlay
    times HEADER_SIZE - ($ - $$) db 0
    incbin LOAD
