// The read–decide–write loop of filter_loop.h, taking whole runs of lines
// at once where the filter has nothing to decide, for one filter state or
// several over one input: what qondel runs, and what qondel-check reads a
// template through, once for all of its builds.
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

/// Filter states that filter_runs_each advances together over one input,
/// each with its watcher (several builds of one template, read once).
/// `States` is a small handle, taken by value so that the one state of
/// qondel's loop stays in registers; what must outlast the loop is only
/// referred to by it.  It holds:
///   count()                 how many states, at least one
///   state(b)                the b-th state; all have one directive character
///   watch(b)                its watcher, a reference, as filter_runs_watched's
///   plain(b)                an int& where the loop keeps cond_plain_lines(state(b))
///   turn(b, piece, length)  before state b decides `piece`, or before its
///                           watcher takes a run (`piece` null, `length` 0)
///   decided(piece, length)  after every state decided `piece`
/// one_state below is one state with nothing to do between turns.
template <typename Watch>
struct one_state {
  cond_state* state_;
  Watch& watch_;
  int plain_;
  static constexpr size_t count() { return 1; }
  cond_state* state(size_t) const { return state_; }
  Watch& watch(size_t) const { return watch_; }
  int& plain(size_t) { return plain_; }
  void turn(size_t, const char*, size_t) const {}
  void decided(const char*, size_t) const {}
};

/// Filters all of `in` with every state of `states` as filter_text does
/// with one, writing into `out` what the first state writes (the same
/// output as filter_text's), but without deciding the lines between two
/// directive lines one by one: where cond_plain_lines answers for them in
/// every state and every watcher's `runs()` is true, each run of them is
/// written (or passed over) whole.  The states take their turns in order,
/// piece by piece and run by run.  Each watcher sees every piece decided
/// by itself, as filter_text shows it (decide_watched);
/// `watch.run(text, n, written)` each run of whole lines taken at once (as
/// scan_run finds them, CR LF line ends as they stand) and whether all of
/// them are written in its state.  Finishes every state.  With a null
/// `out` nothing is written and 0 is returned.
template <typename States>
int filter_runs_each(text_in* in, text_out* out, States states) {
  const size_t count = states.count();
  const unsigned char prefix = static_cast<unsigned char>(states.state(0)->prefix);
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
    bool whole = held != 0 && text[0] != prefix && prefix != '\n';
    for (size_t b = 0; whole && b < count; ++b) {
      whole = states.watch(b).runs() &&
              (states.plain(b) = cond_plain_lines(states.state(b))) != -1;
    }
    if (whole) {
      size_t n;
      if (states.plain(0) == 0 || out == nullptr) {
        n = scan_run(text, held, prefix);
      } else {
        // The run is written straight into the output buffer, so it is
        // looked for only among as many bytes as surely fit there.
        const size_t room = out->cap - out->len;
        const size_t fits = room > PUT_RUN_SLACK ? (room - PUT_RUN_SLACK) / 2 : 0;
        unsigned char* dst = out->buf + out->len;
        n = copy_run(text, held < fits ? held : fits, prefix, &dst);
        out->len = static_cast<size_t>(dst - out->buf);
        // When the first line did not fit, write out the buffer and look
        // again; otherwise the line needs looking at (a directive line, or
        // one the run cannot hold).
        if (n == 0 && fits < held && out->len != 0 && text[0] != prefix &&
            memchr(text, '\n', fits) == nullptr) {
          if (text_out_flush(out) != 0) break;
          continue;
        }
      }
      if (n != 0) {
        for (size_t b = 0; b < count; ++b) {
          states.turn(b, nullptr, 0);
          states.watch(b).run(text, n, states.plain(b));
        }
        text_in_pass(in, n);
        continue;
      }
    }
    // A directive line, a line that is not a whole piece or holds a stray
    // CR, the end of what is held, or lines that are decided one by one:
    // one piece the plain way.
    if ((length = text_in_next(in, &piece)) == 0) break;
    cond_outcome outcome = COND_NO_LINE;
    for (size_t b = 0; b < count; ++b) {
      states.turn(b, piece, length);
      const cond_outcome o =
          decide_watched(piece, length, states.state(b), states.watch(b), 0);
      if (b == 0) outcome = o;
    }
    states.decided(piece, length);
    if ((outcome & COND_WRITTEN) && out != nullptr &&
        text_out_piece(out, piece, length) != 0)
      break;
  }
  for (size_t b = 0; b < count; ++b) cond_finish(states.state(b));
  return out != nullptr ? text_out_flush(out) : 0;
}

/// Filters all of `in` into `out` with `state` as filter_text does, with
/// the same result and the same output: filter_runs_each with one state
/// and its watcher `watch`.  With a null `out` nothing is written and 0 is
/// returned.
template <typename Watch>
int filter_runs_watched(text_in* in, text_out* out, cond_state* state,
                        Watch&& watch) {
  return filter_runs_each(in, out, one_state<Watch&>{state, watch, 0});
}

/// filter_runs_watched with no watcher: qondel's loop.  (The DOS build,
/// short of room, has the plain loop of filter_loop.h under this name.)
int filter_runs(text_in* in, text_out* out, cond_state* state);

#endif  // QONDEL_TEXT_FILTER_RUNS_H_
