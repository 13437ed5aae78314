// plat_replace_file, the same on every platform: the bytes in memory,
// handed to plat_replace_file_from a block at a time.
#include <string.h>

#include "platform/platform.h"

namespace {

// The bytes of plat_replace_file, handed out once.
struct memory_source {
  const unsigned char* bytes;
  size_t left;
};

long read_memory(void* ctx, unsigned char* buf, size_t size) {
  memory_source* m = static_cast<memory_source*>(ctx);
  const size_t n = size < m->left ? size : m->left;
  memcpy(buf, m->bytes, n);
  m->bytes += n;
  m->left -= n;
  return static_cast<long>(n);
}

}  // namespace

int plat_replace_file(const char* path, const void* bytes, size_t size) {
  memory_source m{static_cast<const unsigned char*>(bytes), size};
  return plat_replace_file_from(path, read_memory, &m);
}
