// Buffered output of messages and listings with the system's own line end.
#ifndef QONDEL_CHECK_OUTPUT_H_
#define QONDEL_CHECK_OUTPUT_H_

#include <stddef.h>

#include "check/escape.h"
#include "check/findings.h"
#include "text/stream.h"

/// Room for a few lines; a listing writes whenever it fills.
const size_t CHECK_OUT_BUFFER = 8 * 1024;

/// A text_out over its own storage, with no LF made CR LF: the line end is
/// written where check_out_eol is called.
struct check_out {
  text_out raw;
  const char* eol;  ///< line end written by check_out_eol
  unsigned char buf[CHECK_OUT_BUFFER];
};

void check_out_open(check_out* out, raw_write_fn write, error_text_fn why,
                    void* ctx, int fd, const char* eol);
/// Raw bytes, written as they stand.
void check_out_bytes(check_out* out, const char* bytes, size_t size);
void check_out_str(check_out* out, const char* text);
/// Columns of a line number in a listing, right-aligned: room for a
/// template of up to 999,999 lines before the column widens.
const int CHECK_LINE_WIDTH = 6;

/// A number, right-aligned in `width` columns (0: as wide as it is).
void check_out_number(check_out* out, unsigned long n, int width);
/// `size` bytes of template text in single quotes, cut at CHECK_QUOTE_MAX
/// (or `max`) bytes; control bytes are shown as \xNN.
void check_out_quoted(check_out* out, const char* text, size_t size,
                      size_t max = CHECK_QUOTE_MAX);
void check_out_eol(check_out* out);
/// Writes what is buffered.  Returns 0, or -1 once a write has failed.
inline int check_out_flush(check_out* out) {
  return text_out_flush(&out->raw);
}
/// Writes what `out` buffered; when that fails, adds the line
/// "qondel-check: write error: REASON" to `err`.  Returns 0, or -1.
int check_out_flush_or_tell(check_out* out, check_out* err);

/// Writes a finding to `out` as compilers write theirs:
/// "FILE:LINE:COLUMN: warning: TEXT [ID]", then one
/// "FILE:LINE:COLUMN: note: TEXT" line for each note; a finding about the
/// command line as "qondel-check: warning: TEXT [ID]".  A finding of one
/// build among several names it after the id: "[ID] (build 2: SPEC)".
void check_out_finding(check_out* out, const check_finding& finding);

/// The text consumer of the findings: writes each to `out` as it comes.
class check_text_sink : public check_sink {
 public:
  explicit check_text_sink(check_out* out) : out_(out) {}
  void take(const check_finding& finding) override {
    check_out_finding(out_, finding);
  }

 private:
  check_out* out_;
};

#endif  // QONDEL_CHECK_OUTPUT_H_
