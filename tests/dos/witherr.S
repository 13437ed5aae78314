# WITHERR.COM: runs QONDEL.COM with the same command tail and standard
# streams, except that its standard error goes to the file STDERR.TXT,
# which the DOS shell cannot arrange.  Ends with QONDEL.COM's exit status;
# with status 255 when it could not be run.
#
# Built with --defsym FAULT=N it also hooks INT 21h while the program runs
# to make one stream fail:
#   FAULT=1  standard output is a file on a full disk: every write to
#            handle 1 writes 0 bytes without an error, as DOS reports it;
#   FAULT=2  standard input cannot be read: every read from handle 0 fails
#            with error 5 (access denied).
#
# Build: as --32 [--defsym FAULT=N] witherr.S -o witherr.o
#        ld -m elf_i386 -Ttext=0x100 --oformat binary -e _start witherr.o -o WITHERR.COM

        .ifndef FAULT
        .set FAULT, 0
        .endif

        .code16
        .text
        .globl _start
_start:
        cld
        movw $stack_top, %sp
        # A .COM program owns all free memory: keep only our own image, so
        # that the program can be loaded.
        movw $stack_top + 15, %bx
        shrw $4, %bx
        movb $0x4a, %ah
        int $0x21
        jc fail

        # Standard error (handle 2) becomes a new STDERR.TXT.
        movb $0x3c, %ah
        xorw %cx, %cx
        movw $err_name, %dx
        int $0x21
        jc fail
        movw %ax, %bx
        movw $2, %cx
        movb $0x46, %ah
        int $0x21
        jc fail
        movb $0x3e, %ah
        int $0x21

        .if FAULT
        movw $0x3521, %ax       # keep the old INT 21h vector
        int $0x21
        movw %bx, old21_off
        movw %es, old21_seg
        movw %cs, %ax
        movw %ax, %es
        movw $0x2521, %ax       # and put ours in its place
        movw $hook21, %dx
        int $0x21
        .endif

        # Run the program with our own command tail (PSP offset 80h) and
        # file control blocks, in the parent's environment.
        movw %cs, %ax
        movw %ax, tail_seg
        movw %ax, fcb1_seg
        movw %ax, fcb2_seg
        movw %sp, saved_sp
        movw $0x4b00, %ax
        movw $prog_name, %dx
        movw $param_block, %bx
        int $0x21
        # Older DOS versions lose every register over EXEC: get the stack
        # and the segments back from CS.  (mov and cli keep CF.)
        cli
        movw %cs, %bx
        movw %bx, %ss
        movw %cs:saved_sp, %sp
        sti
        movw %bx, %ds
        movw %bx, %es
        pushf
        .if FAULT
        pushw %ds
        ldsw old21_off, %dx
        movw $0x2521, %ax
        int $0x21
        popw %ds
        .endif
        popf
        jc fail

        movb $0x4d, %ah         # the program's exit status, in AL
        int $0x21
        movb $0x4c, %ah
        int $0x21

fail:
        movw $0x4cff, %ax
        int $0x21

        .if FAULT
# INT 21h while the program runs: the faulty call is answered here (lret $2
# drops the caller's flags and so returns ours); everything else goes to
# DOS.
hook21:
        .if FAULT == 1
        cmpb $0x40, %ah         # write
        jne 1f
        cmpw $1, %bx
        jne 1f
        xorw %ax, %ax           # nothing written, no error
        clc
        lret $2
        .else
        cmpb $0x3f, %ah         # read
        jne 1f
        testw %bx, %bx
        jne 1f
        movw $5, %ax            # access denied
        stc
        lret $2
        .endif
1:      ljmp *%cs:old21_off
old21_off:
        .word 0
old21_seg:
        .word 0
        .endif

err_name:
        .asciz "STDERR.TXT"
prog_name:
        .asciz "QONDEL.COM"
        .balign 2
saved_sp:
        .word 0
param_block:
        .word 0                 # environment: a copy of ours
        .word 0x80              # command tail
tail_seg:
        .word 0
        .word 0x5c              # first file control block
fcb1_seg:
        .word 0
        .word 0x6c              # second file control block
fcb2_seg:
        .word 0
        # Stack: only DOS calls run on it.
        .space 256
stack_top:
