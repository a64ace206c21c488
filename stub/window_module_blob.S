/* The window restorer module, carried in the stub's read-only data. */
    .section .rodata.kova_window, "a"
    .balign 16
    .globl kova_window_module_start
kova_window_module_start:
    .incbin KOVA_WINDOW_MODULE_FILE
    .globl kova_window_module_end
kova_window_module_end:
    .section .note.GNU-stack, "", @progbits
