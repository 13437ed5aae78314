// copy: reads standard input in 64 KiB blocks and writes each block to
// standard output as it stands -- what moving the bytes through a program
// costs, with no work on them.  `cat` is not that floor: it asks the kernel
// to copy file to file (copy_file_range), so its bytes never reach it.

#include <unistd.h>

namespace {

// The block qondel and `limit` read with.
const size_t kBlock = 64 * 1024;

unsigned char block[kBlock];

}  // namespace

int main() {
  for (;;) {
    const ssize_t got = read(0, block, kBlock);
    if (got <= 0) return got < 0 ? 1 : 0;
    const unsigned char* p = block;
    size_t left = static_cast<size_t>(got);
    while (left > 0) {
      const ssize_t put = write(1, p, left);
      if (put < 0) return 1;
      p += put;
      left -= static_cast<size_t>(put);
    }
  }
}
