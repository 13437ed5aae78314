#include "check/raw_watch.h"

namespace {

const unsigned char kCtrlZ = 0x1A;

raw_watch* current;

void note(raw_watch* w, raw_event_kind kind) {
  if (!w->events.empty() && w->events.back().line == w->line &&
      w->events.back().kind == kind)
    return;
  w->events.push_back(raw_event{w->line, kind});
}

// Takes the next block of the source; 0 when there is none.
int fill(raw_watch* w) {
  if (w->ended) return 0;
  const long got = w->source(w->block, sizeof w->block);
  if (got <= 0) {
    w->ended = 1;
    w->failed = got < 0;
    return 0;
  }
  w->pos = 0;
  w->end = static_cast<size_t>(got);
  return 1;
}

}  // namespace

void raw_watch_start(raw_watch* watch, raw_read_fn source) {
  watch->source = source;
  watch->pos = 0;
  watch->end = 0;
  watch->ended = 0;
  watch->failed = 0;
  watch->stopped = 0;
  watch->cr_pending = 0;
  watch->line = 1;
  watch->events.clear();
  current = watch;
}

long raw_watch_read(unsigned char* buf, size_t size) {
  raw_watch* const w = current;
  if (w->stopped) return 0;
  if (w->pos == w->end && !fill(w)) {
    // A CR as the last byte of the input ends no line.
    if (w->cr_pending) note(w, RAW_STRAY_CR);
    w->cr_pending = 0;
    return w->failed ? -1 : 0;
  }
  size_t n = 0;
  while (n < size && w->pos < w->end) {
    const unsigned char c = w->block[w->pos++];
    buf[n++] = c;
    if (w->cr_pending && c != '\n') note(w, RAW_STRAY_CR);
    w->cr_pending = c == '\r';
    if (c == '\n') {
      ++w->line;
      break;
    }
    if (c == kCtrlZ) {
      w->stopped = 1;
      if (w->pos < w->end || fill(w)) note(w, RAW_CTRL_Z_MORE);
      break;
    }
  }
  return static_cast<long>(n);
}
