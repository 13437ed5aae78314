// Scanning held input a run of lines at a time.
//
// Between two lines that begin with the directive character the filter has
// nothing to decide (cond_plain_lines says what becomes of every line
// there), so the reader finds the whole run at once and writes it, or
// passes over it, in one go instead of line by line.
//
// scan_run and put_run are the fast versions the build picked for the
// processor (scan_x86.cc on x86-64, scan_bytes.cc elsewhere);
// scan_run_plain and put_run_plain, in scan.cc, are the plain byte loops
// that every build has and that the tests and fuzzers hold the fast ones
// against.  Both give exactly the same answers.
#ifndef QONDEL_TEXT_SCAN_H_
#define QONDEL_TEXT_SCAN_H_

#include <stddef.h>

/// Length of the longest run of whole lines at the start of the `n` bytes
/// at `p`, `p` being the start of a line: lines that each end in LF, do not
/// begin with `prefix`, are at most PIECE_MAX bytes long (so that each is
/// one piece, CR and all) and hold no CR but right before their LF.  0 when
/// the first line is not such a line.
size_t scan_run(const unsigned char* p, size_t n, unsigned char prefix);
size_t scan_run_plain(const unsigned char* p, size_t n, unsigned char prefix);

/// scan_run_plain resumed at `from`: the run found so far ends at `start`,
/// where the line holding `from` begins (start <= from <= n).
size_t scan_run_from(const unsigned char* p, size_t n, unsigned char prefix,
                     size_t from, size_t start);

/// Room put_run may use past the end of what it writes: its widest copy.
const size_t PUT_RUN_SLACK = 32;

/// Writes a run of lines as scan_run finds them, as the output conventions
/// want it: a CR is inserted before every LF that has none, a CR LF pair is
/// copied as it stands.  Needs room for 2 * n + PUT_RUN_SLACK bytes at `dst`;
/// returns the end of what it wrote.
unsigned char* put_run(unsigned char* dst, const unsigned char* src, size_t n);
/// The same; `after_cr` is 1 when the byte before `src` was a CR of the
/// same run (0 at the start of a run).
unsigned char* put_run_plain(unsigned char* dst, const unsigned char* src,
                             size_t n, int after_cr);

/// scan_run and put_run at once: finds the run at `p` and writes it at
/// `*dst` (room for 2 * n + PUT_RUN_SLACK bytes), moving `*dst` to the end
/// of what it wrote.  Returns the run's length.
size_t copy_run(const unsigned char* p, size_t n, unsigned char prefix,
                unsigned char** dst);

/// Makes scan_run, put_run and copy_run use steps of at most `bytes` bytes (1: the
/// plain loops), so that tests reach every version the processor has; they
/// start with the widest.  Returns the step now in use.
unsigned scan_use_width(unsigned bytes);

#endif  // QONDEL_TEXT_SCAN_H_
