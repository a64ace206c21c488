/* The packed window restorer program (see image/window_program.h), carried in
   the stub's read-only data. */
    .section .rodata.kova_window, "a"
    .balign 16
    .globl kova_window_program
kova_window_program:
    .incbin KOVA_WINDOW_PROGRAM_FILE
    .section .note.GNU-stack, "", @progbits
