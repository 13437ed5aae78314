#include "text/filter_runs.h"

#include <string.h>

#include "text/scan.h"

namespace {

// End of the last whole line within the first `k` bytes of `run`, or 0.
size_t last_line_end(const unsigned char* run, size_t k) {
  while (k > 0 && run[k - 1] != '\n') --k;
  return k;
}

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

int text_out_run(text_out* out, const unsigned char* run, size_t n) {
  while (n > 0) {
    if (out->error != nullptr) return -1;
    const size_t room = out->cap - out->len;
    size_t take = n;
    if (room < 2 * n + PUT_RUN_SLACK) {
      // More than the buffer surely holds: the lines that fit go in first,
      // so that it is written full.
      take = room > PUT_RUN_SLACK
                 ? last_line_end(run, (room - PUT_RUN_SLACK) / 2)
                 : 0;
      if (take == 0 && out->len != 0) {
        if (text_out_flush(out) != 0) return -1;
        continue;
      }
      if (take == 0) {
        // Not one line fits the empty buffer: the first goes the long way.
        const size_t line = static_cast<size_t>(
            static_cast<const unsigned char*>(memchr(run, '\n', n)) - run) + 1;
        const size_t body = line - 1 - (line >= 2 && run[line - 2] == '\r');
        if (text_out_raw(out, reinterpret_cast<const char*>(run), body) != 0 ||
            text_out_raw(out, "\r\n", 2) != 0)
          return -1;
        run += line;
        n -= line;
        continue;
      }
    }
    out->len = static_cast<size_t>(put_run(out->buf + out->len, run, take) -
                                   out->buf);
    run += take;
    n -= take;
  }
  return 0;
}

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
    if (plain >= 0) {
      const size_t n = scan_run(in->buf + in->pos, in->end - in->pos, prefix);
      if (n != 0) {
        if (plain != 0 && text_out_run(out, in->buf + in->pos, n) != 0) break;
        pass_over(in, n);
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
