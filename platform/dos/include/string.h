// The part of <string.h> the DOS runtime provides (platform_dos.cc): there
// is no C library under a freestanding .COM program.
#ifndef QONDEL_DOS_STRING_H_
#define QONDEL_DOS_STRING_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* memcpy(void* dst, const void* src, size_t n);
void* memmove(void* dst, const void* src, size_t n);
void* memset(void* dst, int c, size_t n);
int memcmp(const void* a, const void* b, size_t n);
void* memchr(const void* s, int c, size_t n);
size_t strlen(const char* s);

#ifdef __cplusplus
}
#endif

#endif  // QONDEL_DOS_STRING_H_
