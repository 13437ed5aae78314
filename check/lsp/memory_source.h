// A document the server holds, read as the checker and the stream layer read
// a file: a block at a time, from memory.
#ifndef QONDEL_CHECK_LSP_MEMORY_SOURCE_H_
#define QONDEL_CHECK_LSP_MEMORY_SOURCE_H_

#include <stddef.h>
#include <string.h>

#include <string>

struct lsp_memory_source {
  const std::string* text;
  size_t pos;
};

/// Copies up to `size` bytes of the document from where the last read
/// stopped; 0 at its end.  A document in memory cannot fail to be read.
inline long lsp_memory_read(void* ctx, unsigned char* buf, size_t size) {
  lsp_memory_source* m = static_cast<lsp_memory_source*>(ctx);
  const size_t left = m->text->size() - m->pos;
  const size_t n = size < left ? size : left;
  memcpy(buf, m->text->data() + m->pos, n);
  m->pos += n;
  return static_cast<long>(n);
}

/// Why a read failed: never, for a document in memory.
inline const char* lsp_memory_why(void*) { return "no error"; }

#endif  // QONDEL_CHECK_LSP_MEMORY_SOURCE_H_
