/* Layout of QONDEL.COM: one 64 KiB segment holding the PSP (00h-FFh), the
   image loaded at 100h (code, constants, initialised data), the zeroed
   data and, at the top, the stack.  Linked as an ELF file, whose sections
   the linker can collect (it drops every function qondel does not call;
   it collects nothing for a flat binary output), and written out as the
   flat .COM image by objcopy (CMakeLists.txt). */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The size target for the file. */
COM_MAX_FILE = 6 * 1024;
/* Stack kept free below the top of the segment: the deepest call chain
   uses well under 1 KiB (a 128-byte message buffer and 32-byte words). */
COM_STACK = 4 * 1024;

dos_psp = 0;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.dos_entry))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  /* Nothing runs global constructors here: there must be none. */
  .init_array (NOLOAD) : { KEEP(*(.init_array .init_array.* .ctors .ctors.*)) }
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) }
}

ASSERT(SIZEOF(.init_array) == 0, "global constructors are not run on DOS: remove them")
ASSERT(__image_end - 0x100 <= COM_MAX_FILE, "QONDEL.COM is larger than its 6 KiB target")
ASSERT(__bss_end <= 0x10000 - COM_STACK, "data does not leave room for the stack in 64 KiB")
