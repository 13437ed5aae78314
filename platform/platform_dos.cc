// The platform layer on DOS: a freestanding runtime for a .COM program on a
// 386 or later in real mode, built with g++ -m16 and no C library.
//
// A .COM image is loaded at offset 100h of one segment, right after the
// 256-byte program segment prefix (PSP); CS = DS = ES = SS = that segment
// and SP starts near its top.  The compiler emits 32-bit code run with
// operand and address size prefixes, so every pointer is a 32-bit value
// whose high half is 0: an offset into this one segment.  What lies
// outside it (the environment block) is read through FS.
//
// Services used, all INT 21h: 3Fh read, 40h write, 4400h get device
// information, 4Ch exit.  Memory layout and its limits are checked when
// linking (platform/dos/com.ld).

#include <stdint.h>
#include <string.h>

#include "platform/platform.h"

int main(int argc, char** argv);

// Bytes of the command tail in the PSP, without its length byte.
const int kTailMax = 127;

// The program segment prefix, at offset 0 of our segment (the linker
// script places dos_psp there).
struct dos_psp_layout {
  unsigned char unused0[2];
  uint16_t mem_top;        // 02h: first segment after our memory
  unsigned char unused4[0x2c - 4];
  uint16_t env_seg;        // 2Ch: segment of the environment block
  unsigned char unused2e[0x80 - 0x2e];
  unsigned char tail_len;  // 80h: length of the command tail
  char tail[kTailMax];     // 81h: the tail, ended by CR
};

extern "C" dos_psp_layout dos_psp;

namespace {

// Input storage: an 8 KiB block, 16 disk sectors per read, and 2 KiB, the
// stream layer's smallest storage, for the piece of a line carried over
// between blocks.  With the output storage, the environment copy, the code
// and the stack it nearly fills the one 64 KiB segment of a .COM program
// (com.ld checks that it fits).
const size_t kInStorage = 8 * 1024 + 2 * 1024;
// Output storage: flushed when full, so its size only sets how often; as
// large as the input block.
const size_t kOutStorage = 8 * 1024;
// DOS never makes an environment block larger than 32 KiB.
const size_t kEnvMax = 32 * 1024;
// The command tail holds at most 127 bytes, so at most 64 words.
const int kMaxArgs = 64;
// Most bytes asked of one INT 21h read or write: CX holds 16 bits; a
// whole number of 512-byte sectors.
const size_t kMaxTransfer = 0xFE00;

// Paragraphs (16 bytes each) in the 64 KiB segment a .COM program
// needs: the stack starts at its top.
const uint16_t kSegmentParagraphs = 0x1000;
// Exit status when the segment DOS gave us is too small for our data and
// stack (DOS's own error code for "insufficient memory").
const int kStatusNoMemory = 8;

// DOS error codes we have words for; kDiskFull is our own, for a write
// that took nothing and reported no error.
const unsigned kErrAccessDenied = 5;
const unsigned kErrInvalidHandle = 6;
const unsigned kErrWriteFault = 29;
const unsigned kErrReadFault = 30;
const unsigned kDiskFull = 0x100;
// Our own code: this runtime opens no files by name.
const unsigned kNoFiles = 0x101;

// Device information word: set for a character device.
const unsigned kDeviceBit = 0x80;

unsigned char in_storage[kInStorage];
unsigned char out_storage[kOutStorage];
char env_copy[kEnvMax];
char tail_copy[kTailMax + 1];
char* args[kMaxArgs + 2];
char program_name[] = "QONDEL";

// DOS error code of the last failed plat_read or plat_write, or kDiskFull.
unsigned last_error;

uint16_t offset_of(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// Reads the byte at `seg`:`off`, outside our own segment.
unsigned char far_byte(uint16_t seg, uint32_t off) {
  unsigned char c;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(c)
               : "r"(seg), "r"(off)
               : "memory");
  return c;
}

// Copies the environment block (NAME=VALUE strings, each ended by NUL,
// the block ended by an empty string) into env_copy.  A block that does
// not end within kEnvMax bytes is cut at its last whole string.
void copy_environment(uint16_t seg) {
  if (seg == 0) return;  // no block at all: env_copy stays empty
  size_t n = 0;
  size_t last_whole = 0;  // end of the last complete string
  while (n + 1 < kEnvMax) {
    const char c = static_cast<char>(far_byte(seg, n));
    env_copy[n++] = c;
    if (c != '\0') continue;
    if (n - 1 == last_whole) return;  // the empty string: end of the block
    last_whole = n;
  }
  env_copy[last_whole] = '\0';
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits the command tail into words at blanks.  DOS has no quoting
// convention for programs, so none is applied.
int split_tail(const dos_psp_layout& psp) {
  int argc = 0;
  args[argc++] = program_name;
  int len = psp.tail_len < kTailMax ? psp.tail_len : kTailMax;
  memcpy(tail_copy, psp.tail, static_cast<size_t>(len));
  char* p = tail_copy;
  char* const end = tail_copy + len;
  while (p < end && *p != '\r') {
    if (is_blank(*p)) {
      *p++ = '\0';
      continue;
    }
    args[argc++] = p;
    while (p < end && !is_blank(*p) && *p != '\r') ++p;
  }
  *p = '\0';
  args[argc] = nullptr;
  return argc;
}

}  // namespace

extern "C" {

// Where the entry stub goes once the bss is clear: checks memory, sets up
// the environment and the arguments, and runs the program.
[[noreturn, gnu::used]] void dos_start() {
  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  if (static_cast<uint16_t>(dos_psp.mem_top - cs) < kSegmentParagraphs) {
    static const char kMsg[] = "Not enough memory\r\n";
    plat_write(nullptr, PLAT_STDERR, kMsg, sizeof kMsg - 1);
    plat_exit(kStatusNoMemory);
  }
  copy_environment(dos_psp.env_seg);
  const int argc = split_tail(dos_psp);
  plat_exit(main(argc, args));
}

// The entry point, at offset 100h.  Under .code16gcc a call pushes a 32-bit
// return address, so C++ functions are reached with calll.  The compiled
// code addresses its stack through ESP, whose high half must be 0, and
// its string instructions through ES, which must equal DS.
asm(R"(
  .section .dos_entry, "ax"
  .globl _start
_start:
  cld
  movw %ds, %ax
  movw %ax, %es
  movzwl %sp, %esp
  movw $__bss_start, %di
  movw $__bss_end, %cx
  subw %di, %cx
  xorb %al, %al
  rep stosb
  calll dos_start
  .text
)");

// The byte functions the compiler calls on its own and the shared code
// uses through <string.h>.

void* memcpy(void* dst, const void* src, size_t n) {
  void* const result = dst;
  asm volatile("addr32 rep movsb" : "+D"(dst), "+S"(src), "+c"(n) : : "memory");
  return result;
}

void* memmove(void* dst, const void* src, size_t n) {
  if (dst <= src || static_cast<const char*>(src) + n <= dst)
    return memcpy(dst, src, n);
  // Overlapping with the source first: copy backwards.
  void* const result = dst;
  dst = static_cast<char*>(dst) + n - 1;
  src = static_cast<const char*>(src) + n - 1;
  asm volatile("std\n\taddr32 rep movsb\n\tcld"
               : "+D"(dst), "+S"(src), "+c"(n)
               :
               : "memory");
  return result;
}

void* memset(void* dst, int c, size_t n) {
  void* const result = dst;
  asm volatile("addr32 rep stosb" : "+D"(dst), "+c"(n) : "a"(c) : "memory");
  return result;
}

int memcmp(const void* a, const void* b, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(a);
  const unsigned char* q = static_cast<const unsigned char*>(b);
  for (; n > 0; --n, ++p, ++q) {
    if (*p != *q) return *p < *q ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* s, int c, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(s);
  for (; n > 0; --n, ++p) {
    if (*p == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p);
  }
  return nullptr;
}

size_t strlen(const char* s) {
  const char* p = s;
  while (*p != '\0') ++p;
  return static_cast<size_t>(p - s);
}

}  // extern "C"

void plat_start() {}

plat_buffers plat_storage() {
  return plat_buffers{in_storage, sizeof in_storage, out_storage,
                      sizeof out_storage};
}

int plat_stdin_is_device() {
  uint16_t ax = 0x4400;
  uint16_t dx;
  bool failed;
  asm volatile("int $0x21"
               : "+a"(ax), "=d"(dx), "=@ccc"(failed)
               : "b"(0)
               : "memory");
  // A handle DOS cannot tell about fails at the first read instead.
  if (failed) return 0;
  return (dx & kDeviceBit) != 0 ? 1 : 0;
}

long plat_read(void*, unsigned char* buf, size_t size) {
  uint16_t ax = 0x3F00;
  bool failed;
  const size_t count = size < kMaxTransfer ? size : kMaxTransfer;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(failed)
               : "b"(0), "c"(static_cast<uint16_t>(count)), "d"(offset_of(buf))
               : "memory");
  if (failed) {
    last_error = ax;
    return -1;
  }
  return ax;
}

int plat_write(void*, int fd, const void* buf, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(buf);
  while (size > 0) {
    uint16_t ax = 0x4000;
    bool failed;
    const size_t count = size < kMaxTransfer ? size : kMaxTransfer;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(failed)
                 : "b"(fd), "c"(static_cast<uint16_t>(count)), "d"(offset_of(p))
                 : "memory");
    if (failed) {
      last_error = ax;
      return -1;
    }
    // DOS reports a full disk as a short write, and then as one that takes
    // nothing and no error: trying again would loop for ever.
    if (ax == 0) {
      last_error = kDiskFull;
      return -1;
    }
    p += ax;
    size -= ax;
  }
  return 0;
}

int plat_open_input(const char*) {
  last_error = kNoFiles;
  return -1;
}

void plat_close_input() {}

size_t plat_input_size() { return 0; }

int plat_read_file(const char*,
                   void (*)(void*, const unsigned char*, size_t), void*) {
  last_error = kNoFiles;
  return -1;
}

int plat_replace_file_from(const char*, long (*)(void*, unsigned char*, size_t),
                           void*) {
  last_error = kNoFiles;
  return -1;
}

int plat_may_write(const char*, plat_write_rule) {
  last_error = kNoFiles;
  return -1;
}

int plat_write_file_from(const char*, long (*)(void*, unsigned char*, size_t),
                         void*) {
  last_error = kNoFiles;
  return -1;
}

int plat_temp_file() {
  last_error = kNoFiles;
  return -1;
}

int plat_temp_write(int, const void*, size_t) {
  last_error = kNoFiles;
  return -1;
}

int plat_temp_rewind(int) {
  last_error = kNoFiles;
  return -1;
}

long plat_temp_read(int, unsigned char*, size_t) {
  last_error = kNoFiles;
  return -1;
}

void plat_temp_close(int) {}

const char* plat_line_end() { return "\r\n"; }

const char* plat_error_text(void*) {
  switch (last_error) {
    case kErrAccessDenied: return "access denied";
    case kErrInvalidHandle: return "invalid handle";
    case kErrWriteFault: return "write fault";
    case kErrReadFault: return "read fault";
    case kDiskFull: return "disk full";
    case kNoFiles: return "files cannot be opened by name here";
    default: return "DOS error";
  }
}

const char* plat_getenv(const char* name) {
  const size_t n = strlen(name);
  // No variable's name is empty or holds '=': such a name is never set.
  if (n == 0 || memchr(name, '=', n) != nullptr) return nullptr;
  for (const char* e = env_copy; *e != '\0'; e += strlen(e) + 1) {
    if (memcmp(e, name, n) == 0 && e[n] == '=') return e + n + 1;
  }
  return nullptr;
}

int plat_setenv(const char*, const char*) { return -1; }

int plat_env_overlay(const plat_env_entry*, size_t) { return -1; }

void plat_exit(int status) {
  asm volatile("int $0x21" : : "a"(0x4C00 | (status & 0xFF)));
  __builtin_unreachable();
}
