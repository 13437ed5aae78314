// A look at the raw bytes on their way into the text stream, for what the
// text conventions hide from the pieces: CRs that end no line and bytes
// after a Ctrl-Z.
#ifndef QONDEL_CHECK_RAW_WATCH_H_
#define QONDEL_CHECK_RAW_WATCH_H_

#include <stddef.h>

#include <vector>

#include "text/stream.h"

/// Bytes taken from the source at once: reads stay rare next to the work
/// on their bytes.
const size_t RAW_WATCH_BLOCK = 64 * 1024;

enum raw_event_kind {
  RAW_STRAY_CR,     ///< a CR not right before an LF
  RAW_CTRL_Z_MORE,  ///< a Ctrl-Z with more bytes after it
};

struct raw_event {
  unsigned long line;  ///< counted from 1 by LF
  raw_event_kind kind;
};

struct raw_watch {
  raw_read_fn source;
  unsigned char block[RAW_WATCH_BLOCK];
  size_t pos;
  size_t end;
  int ended;          ///< the source gave its end or failed
  int failed;         ///< the source failed
  int stopped;        ///< a Ctrl-Z was handed on: nothing more is
  int cr_pending;     ///< the last byte handed on was a CR
  unsigned long line; ///< line of the next byte handed on
  std::vector<raw_event> events;  ///< in input order, one per line and kind
};

/// Starts watching `source`.  One watch at a time: the stream then reads
/// with raw_watch_read.
void raw_watch_start(raw_watch* watch, raw_read_fn source);

/// The stream's read function: hands on the source's bytes, at most one
/// line (up to and including its LF, or a Ctrl-Z) per call, so that the
/// events of a line are known by the time its pieces are decided.
long raw_watch_read(unsigned char* buf, size_t size);

#endif  // QONDEL_CHECK_RAW_WATCH_H_
