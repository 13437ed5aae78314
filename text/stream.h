// Text streams over raw platform reads and writes, with the tool's text
// conventions: on input every CR is dropped and Ctrl-Z ends the input; on
// output each LF is written as CR LF.
#ifndef QONDEL_TEXT_STREAM_H_
#define QONDEL_TEXT_STREAM_H_

#include <stddef.h>
#include <string.h>

/// The line buffer qondel has always cut long lines by: 1 KiB.
const size_t LINE_SIZE = 1024;
/// Longest piece of a line delivered at once; longer lines come in pieces.
/// Lines were read into that buffer asking for at most LINE_SIZE - 1 bytes
/// with the NUL, so a piece held at most 1022 bytes of text.  Templates may
/// lean on where a long line is cut (the piece after a cut is a directive
/// when it begins with the directive character), so these streams, which
/// read in blocks and not line by line, cut at the same place.
const size_t PIECE_MAX = LINE_SIZE - 2;

/// Reads raw bytes: the count, 0 at the end of the input, -1 on failure.
/// `ctx` is the context given to text_in_open.
typedef long (*raw_read_fn)(void* ctx, unsigned char* buf, size_t size);
/// Writes all bytes to stream `fd`: 0, or -1 on failure.  `ctx` is the
/// context given to text_out_open.
typedef int (*raw_write_fn)(void* ctx, int fd, const void* buf, size_t size);
/// Tells why the last raw read or write with the same `ctx` failed.
typedef const char* (*error_text_fn)(void* ctx);

/// The input side.  The buffer holds the unfinished piece carried over from
/// the last block and the block just read, cut at a Ctrl-Z.  CRs are
/// dropped as the pieces are taken: a line without CR, or with one CR just
/// before its LF, is handed out where it stands; the held text is cleared of
/// CRs in one pass only when a CR stands anywhere else.
struct text_in {
  raw_read_fn read;
  error_text_fn why;
  void* ctx;          ///< handed to read and why
  unsigned char* buf;
  size_t cap;         ///< usable bytes of buf; one more is kept for a NUL
  size_t pos;         ///< start of the next piece
  size_t end;         ///< end of the text read so far
  size_t cr;          ///< first CR at or after pos, or end: none before it
  size_t hidden;      ///< where a NUL was put after the last piece
  unsigned char saved;  ///< the byte that NUL hides
  int done;           ///< nothing more is read: end, Ctrl-Z or failure
  const char* error;  ///< why reading failed, or null
};

/// Smallest storage for text_in_open: a whole piece with its NUL, and as
/// much again to read into, so that every read makes progress.
const size_t TEXT_IN_MIN_STORAGE = 2 * LINE_SIZE;

/// Starts reading with `read` into `storage` (at least TEXT_IN_MIN_STORAGE
/// bytes).  `why` is asked for the reason when a read fails; both get
/// `ctx`.
void text_in_open(text_in* in, raw_read_fn read, error_text_fn why,
                  void* ctx, unsigned char* storage, size_t size);

/// Takes the next piece when it is a whole line already in the buffer, with
/// no CR or with its only CR just before the LF (which then takes the CR's
/// place).  Returns its length, or 0 when the piece has to be found the
/// long way; then nothing is changed.  The byte hidden under the last
/// piece's NUL must have been put back.
inline size_t text_in_line(text_in* in, const char** piece) {
  unsigned char* const buf = in->buf;
  const size_t pos = in->pos;
  const size_t held = in->end - pos;
  if (held == 0) return 0;
  // The first byte is tested alone: it may be the one just put back, and a
  // wide read right over a fresh one-byte store stalls the processor.
  const unsigned char* lf =
      buf[pos] == '\n'
          ? buf + pos
          : static_cast<const unsigned char*>(memchr(
                buf + pos + 1, '\n', (held < PIECE_MAX ? held : PIECE_MAX) - 1));
  if (lf == nullptr) return 0;
  const size_t at = static_cast<size_t>(lf - buf);
  size_t stop = at + 1;  // end of the piece, where its NUL goes
  if (at >= in->cr) {
    if (at != in->cr + 1) return 0;
    // The line's only CR stands right before its LF: the LF takes its place,
    // the piece ends there, and the next CR is looked for after the line.
    buf[at - 1] = '\n';
    stop = at;
    const void* cr = memchr(buf + at + 1, '\r', in->end - (at + 1));
    in->cr = cr != nullptr
                 ? static_cast<size_t>(static_cast<const unsigned char*>(cr) - buf)
                 : in->end;
  }
  *piece = reinterpret_cast<const char*>(buf + pos);
  in->pos = at + 1;
  in->hidden = stop;
  in->saved = buf[stop];
  buf[stop] = '\0';
  return stop - pos;
}

/// The rest of text_in_next, once the hidden byte is back: reads more,
/// clears the held text of CRs and cuts long lines.
size_t text_in_more(text_in* in, const char** piece);

/// Delivers the next piece: up to and including an LF, at most PIECE_MAX
/// bytes, or the rest of the input.  Returns its length, 0 when the input
/// is over (or reading failed: `error` then says why).  `*piece` points
/// into the buffer and stays valid until the next call; a NUL follows it.
/// The common case, a whole line already read, is taken inline.
inline size_t text_in_next(text_in* in, const char** piece) {
  in->buf[in->hidden] = in->saved;
  const size_t length = text_in_line(in, piece);
  return length != 0 ? length : text_in_more(in, piece);
}

/// The output side: a buffer of whole text, written when full.
struct text_out {
  raw_write_fn write;
  error_text_fn why;
  void* ctx;  ///< handed to write and why
  int fd;
  unsigned char* buf;
  size_t cap;
  size_t len;
  const char* error;  ///< why writing failed, or null; nothing more is written
};

/// Starts writing to stream `fd` with `write` through `storage` (at least
/// 2 bytes); `write` and `why` get `ctx`.
void text_out_open(text_out* out, raw_write_fn write, error_text_fn why,
                   void* ctx, int fd, unsigned char* storage, size_t size);

/// Adds `size` bytes as they stand: no LF becomes CR LF.  Returns 0, or -1
/// once a write has failed.
int text_out_raw(text_out* out, const char* bytes, size_t size);

/// Adds `size` bytes of text, each LF as CR LF.  Returns 0, or -1 once a
/// write has failed.
int text_out_write(text_out* out, const char* text, size_t size);

/// Adds one piece as text_in_next delivers it: it holds no LF but maybe as
/// its last byte, which is written as CR LF.  Gives the same bytes and
/// writes as text_out_write without looking for LFs.  Returns 0, or -1 once
/// a write has failed.
inline int text_out_piece(text_out* out, const char* piece, size_t size) {
  // A piece that does not fit goes the long way, which fills the buffer to
  // the brim before writing it.
  if (out->error != nullptr || size == 0 || out->cap - out->len < size + 1)
    return text_out_write(out, piece, size);
  unsigned char* dst = out->buf + out->len;
  const size_t body = piece[size - 1] == '\n' ? size - 1 : size;
  memcpy(dst, piece, body);
  dst += body;
  if (body != size) {
    *dst++ = '\r';
    *dst++ = '\n';
  }
  out->len = static_cast<size_t>(dst - out->buf);
  return 0;
}

/// Writes what is buffered.  Returns 0, or -1 when a write has failed.
int text_out_flush(text_out* out);

#endif  // QONDEL_TEXT_STREAM_H_
