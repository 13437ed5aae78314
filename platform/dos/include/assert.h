/* assert for the freestanding DOS build: release builds (NDEBUG) drop the
   check; a debug build stops at a failed one with an invalid opcode. */
#ifndef QONDEL_DOS_ASSERT_H_
#define QONDEL_DOS_ASSERT_H_

#ifdef NDEBUG
#define assert(e) ((void)0)
#else
#define assert(e) ((e) ? (void)0 : __builtin_trap())
#endif

#endif
