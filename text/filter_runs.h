// The read–decide–write loop of filter_loop.h, taking whole runs of lines
// at once where the filter has nothing to decide: what qondel runs, and
// what qondel-check reads a template through.
#ifndef QONDEL_TEXT_FILTER_RUNS_H_
#define QONDEL_TEXT_FILTER_RUNS_H_

#include <stddef.h>
#include <string.h>

#include "cond/cond.h"
#include "cond/reader.h"
#include "text/filter_loop.h"
#include "text/scan.h"
#include "text/stream.h"

/// Passes over `n` bytes of whole lines at the reading position of `in`, as
/// scan_run found them: their only CRs stand right before their LFs, so
/// nothing in the held text needs clearing, and the next CR is looked for
/// after them.  The byte hidden under the last piece's NUL must have been
/// put back.
inline void text_in_pass(text_in* in, size_t n) {
  in->pos += n;
  if (in->cr < in->pos) {
    const void* cr = memchr(in->buf + in->pos, '\r', in->end - in->pos);
    in->cr = cr != nullptr
                 ? static_cast<size_t>(static_cast<const unsigned char*>(cr) - in->buf)
                 : in->end;
  }
}

/// Filters all of `in` into `out` with `state` as filter_text does, with
/// the same result and the same output, but without deciding the lines
/// between two directive lines one by one: where cond_plain_lines answers
/// for them and `watch.runs()` is true, each run of them is written (or
/// passed over) whole.  `watch` sees every piece decided by itself, as
/// filter_text shows it (decide_watched); `watch.run(text, n, written)`
/// each run of whole lines taken at once (as scan_run finds them, CR LF
/// line ends as they stand) and whether all of them are written.  With a
/// null `out` nothing is written and 0 is returned.
template <typename Watch>
int filter_runs_watched(text_in* in, text_out* out, cond_state* state,
                        Watch&& watch) {
  const unsigned char prefix = static_cast<unsigned char>(state->prefix);
  const char* piece;
  size_t length;
  for (;;) {
    // The scan reads on past the last piece: put back the byte its NUL hid.
    in->buf[in->hidden] = in->saved;
    const size_t held = in->end - in->pos;
    const unsigned char* const text = in->buf + in->pos;
    // No run begins with nothing held or at a directive line.  A CR LF
    // line reaches the filter as a lone LF: where LF is the directive
    // character it begins with it, so runs are not taken.
    const int plain = held != 0 && text[0] != prefix && prefix != '\n' &&
                              watch.runs()
                          ? cond_plain_lines(state)
                          : -1;
    if (plain == 0 || (plain == 1 && out == nullptr)) {
      const size_t n = scan_run(text, held, prefix);
      if (n != 0) {
        watch.run(text, n, plain);
        text_in_pass(in, n);
        continue;
      }
    } else if (plain == 1) {
      // The run is written straight into the output buffer, so it is
      // looked for only among as many bytes as surely fit there.
      const size_t room = out->cap - out->len;
      const size_t fits = room > PUT_RUN_SLACK ? (room - PUT_RUN_SLACK) / 2 : 0;
      unsigned char* dst = out->buf + out->len;
      const size_t n = copy_run(text, held < fits ? held : fits, prefix, &dst);
      out->len = static_cast<size_t>(dst - out->buf);
      if (n != 0) {
        watch.run(text, n, 1);
        text_in_pass(in, n);
        continue;
      }
      // When the first line did not fit, write out the buffer and look
      // again; otherwise the line needs looking at (a directive line, or
      // one the run cannot hold).
      if (fits < held && out->len != 0 && text[0] != prefix &&
          memchr(text, '\n', fits) == nullptr) {
        if (text_out_flush(out) != 0) break;
        continue;
      }
    }
    // A directive line, a line that is not a whole piece or holds a stray
    // CR, the end of what is held, or lines that are decided one by one:
    // one piece the plain way.
    if ((length = text_in_next(in, &piece)) == 0) break;
    const cond_outcome outcome = decide_watched(piece, length, state, watch, 0);
    if ((outcome & COND_WRITTEN) && out != nullptr &&
        text_out_piece(out, piece, length) != 0)
      break;
  }
  cond_finish(state);
  return out != nullptr ? text_out_flush(out) : 0;
}

/// filter_runs_watched with no watcher: qondel's loop.  (The DOS build,
/// short of room, has the plain loop of filter_loop.h under this name.)
int filter_runs(text_in* in, text_out* out, cond_state* state);

#endif  // QONDEL_TEXT_FILTER_RUNS_H_
