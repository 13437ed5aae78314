#include "text/filter_runs.h"

#include <string.h>

#include "text/scan.h"

namespace {

// Passes over `n` bytes of whole lines at the reading position, as scan_run
// found them: their only CRs stand right before their LFs, so nothing in
// the held text needs clearing, and the next CR is looked for after them.
void pass_over(text_in* in, size_t n) {
  in->pos += n;
  if (in->cr < in->pos) {
    const void* cr = memchr(in->buf + in->pos, '\r', in->end - in->pos);
    in->cr = cr != nullptr
                 ? static_cast<size_t>(static_cast<const unsigned char*>(cr) - in->buf)
                 : in->end;
  }
}

}  // namespace

int filter_runs(text_in* in, text_out* out, cond_state* state) {
  const unsigned char prefix = static_cast<unsigned char>(state->prefix);
  const char* piece;
  size_t length;
  for (;;) {
    // The scan reads on past the last piece: put back the byte its NUL hid.
    in->buf[in->hidden] = in->saved;
    // A CR LF line reaches the filter as a lone LF: where LF is the
    // directive character it begins with it, so runs are not taken.
    const int plain = prefix != '\n' ? cond_plain_lines(state) : -1;
    const size_t held = in->end - in->pos;
    if (plain == 0) {
      const size_t n = scan_run(in->buf + in->pos, held, prefix);
      if (n != 0) {
        pass_over(in, n);
        continue;
      }
    } else if (plain == 1) {
      // The run is written straight into the output buffer, so it is
      // looked for only among as many bytes as surely fit there.
      const size_t room = out->cap - out->len;
      const size_t fits = room > PUT_RUN_SLACK ? (room - PUT_RUN_SLACK) / 2 : 0;
      unsigned char* dst = out->buf + out->len;
      const size_t n = copy_run(in->buf + in->pos, held < fits ? held : fits,
                                prefix, &dst);
      out->len = static_cast<size_t>(dst - out->buf);
      if (n != 0) {
        pass_over(in, n);
        continue;
      }
      // When the first line did not fit, write out the buffer and look
      // again; otherwise the line needs looking at (a directive line, or
      // one the run cannot hold).
      if (fits < held && out->len != 0 && in->buf[in->pos] != prefix &&
          memchr(in->buf + in->pos, '\n', fits) == nullptr) {
        if (text_out_flush(out) != 0) break;
        continue;
      }
    }
    // A directive line, a line that is not a whole piece or holds a stray
    // CR, the end of what is held, or lines that are decided one by one:
    // one piece the plain way.
    if ((length = text_in_next(in, &piece)) == 0) break;
    if (cond_line(piece, state) && text_out_piece(out, piece, length) != 0)
      break;
  }
  cond_finish(state);
  return text_out_flush(out);
}
