// A look at the raw bytes on their way into the text stream, for what the
// text conventions hide from the pieces: CRs that end no line and bytes
// after a Ctrl-Z.  It hands the source's blocks on as they come, looks at
// them with memchr and counts their lines, so that what it finds has its
// line and column.
#ifndef QONDEL_CHECK_RAW_WATCH_H_
#define QONDEL_CHECK_RAW_WATCH_H_

#include <stddef.h>

#include <vector>

#include "text/stream.h"

class check_source;

enum raw_event_kind {
  RAW_STRAY_CR,     ///< a CR not right before an LF
  RAW_CTRL_Z_MORE,  ///< a Ctrl-Z with more bytes after it
};

struct raw_event {
  unsigned long line;    ///< counted from 1 by LF
  unsigned long column;  ///< byte of the line, counted from 1
  raw_event_kind kind;
};

struct raw_watch {
  raw_read_fn source;
  error_text_fn source_why;
  void* source_ctx;
  unsigned long long taken;       ///< bytes handed on so far
  unsigned long line;             ///< line at `counted`
  unsigned long long counted;     ///< bytes whose LFs are counted
  unsigned long long line_start;  ///< where line `line` starts
  int cr_pending;     ///< the last byte handed on was a CR
  int stopped;        ///< a Ctrl-Z was handed on: nothing more is
  int any_nul;        ///< a NUL byte was handed on
  std::vector<raw_event> events;  ///< in input order, one per line and kind
  raw_watch* ahead;   ///< whose findings a copying watch takes, or null
};

/// LF bytes in the `n` bytes at `p`.
unsigned long raw_count_lf(const unsigned char* p, size_t n);

/// Starts watching `source`.  The stream then reads with raw_watch_read
/// and raw_watch_why, the watch as context.
void raw_watch_start(raw_watch* watch, check_source* source);

/// Starts `watch` on the bytes `ahead` hands on: it reads through `ahead`
/// and takes what `ahead` finds in them, rather than looking again.  The
/// stream then reads with raw_watch_copy_read and raw_watch_why.  What
/// `ahead`'s own reader takes out of its events must be taken out of
/// `watch`'s the same way (the builds of one pass read the same pieces).
void raw_watch_start_copy(raw_watch* watch, raw_watch* ahead, raw_read_fn ahead_read);

/// The stream's read function of a watch started by raw_watch_start_copy.
long raw_watch_copy_read(void* watch, unsigned char* buf, size_t size);

/// The stream's read function: hands on the source's bytes.
long raw_watch_read(void* watch, unsigned char* buf, size_t size);
/// The stream's error function: asks the source's.
const char* raw_watch_why(void* watch);

#endif  // QONDEL_CHECK_RAW_WATCH_H_
