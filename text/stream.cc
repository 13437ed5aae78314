#include "text/stream.h"

#include <string.h>

namespace {

const unsigned char kCtrlZ = 0x1A;

// Removes every CR from `n` bytes at `p`, the first of which is a CR;
// returns how many bytes are left.
size_t drop_cr(unsigned char* p, size_t n) {
  unsigned char* const end = p + n;
  unsigned char* out = p;
  const unsigned char* in = p + 1;
  while (in < end) {
    const unsigned char* next = static_cast<const unsigned char*>(
        memchr(in, '\r', static_cast<size_t>(end - in)));
    const unsigned char* stop = next != nullptr ? next : end;
    const size_t run = static_cast<size_t>(stop - in);
    memmove(out, in, run);
    out += run;
    in = stop + 1;
  }
  return static_cast<size_t>(out - p);
}

// Reads the next block after the text still held, moving that to the
// front first.  Called only when the held text has no CR.
void refill(text_in* in) {
  if (in->pos > 0) {
    memmove(in->buf, in->buf + in->pos, in->end - in->pos);
    in->end -= in->pos;
    in->pos = 0;
  }
  unsigned char* fresh = in->buf + in->end;
  const long got = in->read(in->ctx, fresh, in->cap - in->end);
  if (got < 0) {
    in->error = in->why(in->ctx);
    in->done = 1;
    in->cr = in->end;
    return;
  }
  if (got == 0) {
    in->done = 1;
    in->cr = in->end;
    return;
  }
  size_t n = static_cast<size_t>(got);
  // Ctrl-Z ends the input: nothing after it is read.
  const unsigned char* z = static_cast<unsigned char*>(memchr(fresh, kCtrlZ, n));
  if (z != nullptr) {
    n = static_cast<size_t>(z - fresh);
    in->done = 1;
  }
  const unsigned char* cr = static_cast<unsigned char*>(memchr(fresh, '\r', n));
  in->end += n;
  in->cr = cr != nullptr ? static_cast<size_t>(cr - in->buf) : in->end;
}

}  // namespace

void text_in_open(text_in* in, raw_read_fn read, error_text_fn why,
                  void* ctx, unsigned char* storage, size_t size) {
  in->read = read;
  in->why = why;
  in->ctx = ctx;
  in->buf = storage;
  in->cap = size - 1;
  in->pos = 0;
  in->end = 0;
  in->cr = 0;
  in->hidden = 0;
  in->saved = storage[0];
  in->done = 0;
  in->error = nullptr;
}

size_t text_in_more(text_in* in, const char** piece) {
  for (;;) {
    const size_t length = text_in_line(in, piece);
    if (length != 0) return length;
    if (in->cr < in->end) {
      // A CR stands elsewhere than before an LF, or past a piece without
      // LF: clear the held text of CRs and look again.
      in->end = in->cr + drop_cr(in->buf + in->cr, in->end - in->cr);
      in->cr = in->end;
      continue;
    }
    const size_t held = in->end - in->pos;
    if (held >= PIECE_MAX || in->done) {
      // A whole piece without LF, or the rest of the input (nothing at the
      // end).
      const size_t cut = held < PIECE_MAX ? held : PIECE_MAX;
      *piece = reinterpret_cast<const char*>(in->buf + in->pos);
      in->pos += cut;
      // The filter reads the piece as a C string: end it, and put the byte
      // back before the buffer is looked at again.
      in->hidden = in->pos;
      in->saved = in->buf[in->pos];
      in->buf[in->pos] = '\0';
      return cut;
    }
    // No LF yet, no CR and room for more: read on.
    refill(in);
  }
}

void text_out_open(text_out* out, raw_write_fn write, error_text_fn why,
                   void* ctx, int fd, unsigned char* storage, size_t size) {
  out->write = write;
  out->why = why;
  out->ctx = ctx;
  out->fd = fd;
  out->buf = storage;
  out->cap = size;
  out->len = 0;
  out->error = nullptr;
}

int text_out_flush(text_out* out) {
  if (out->error != nullptr) return -1;
  if (out->len == 0) return 0;
  if (out->write(out->ctx, out->fd, out->buf, out->len) != 0) {
    out->error = out->why(out->ctx);
    return -1;
  }
  out->len = 0;
  return 0;
}

int text_out_raw(text_out* out, const char* bytes, size_t n) {
  if (out->error != nullptr) return -1;
  // The buffer is written out whenever it fills.
  while (n > 0) {
    if (out->len == out->cap && text_out_flush(out) != 0) return -1;
    const size_t room = out->cap - out->len;
    const size_t take = n < room ? n : room;
    memcpy(out->buf + out->len, bytes, take);
    out->len += take;
    bytes += take;
    n -= take;
  }
  return 0;
}

int text_out_write(text_out* out, const char* text, size_t size) {
  if (out->error != nullptr) return -1;
  while (size > 0) {
    const char* lf = static_cast<const char*>(memchr(text, '\n', size));
    const size_t run = lf != nullptr ? static_cast<size_t>(lf - text) : size;
    if (text_out_raw(out, text, run) != 0) return -1;
    if (lf == nullptr) break;
    if (text_out_raw(out, "\r\n", 2) != 0) return -1;
    text += run + 1;
    size -= run + 1;
  }
  return 0;
}
