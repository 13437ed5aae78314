// qondel-check's work: reads a template through qondel's own loop
// (filter_runs_watched; filter_runs_each, one filter state per build, for
// several builds) with the same stream and filter state, and reports
// what qondel will do where the author probably meant something else.
#ifndef QONDEL_CHECK_CHECKER_H_
#define QONDEL_CHECK_CHECKER_H_

#include "check/across.h"
#include "check/findings.h"
#include "check/output.h"
#include "text/stream.h"

/// Exit statuses.
const int CHECK_STATUS_CLEAN = 0;   ///< nothing reported
const int CHECK_STATUS_FOUND = 1;   ///< findings reported
const int CHECK_STATUS_FAILED = 2;  ///< usage error, or a read or write failed

/// Where each piece of the template goes with what qondel does with it.
class check_marks {
 public:
  virtual ~check_marks() = default;
  /// A piece decided by itself: its line, its bytes (with the LF, when it
  /// ends a line), its mark ('+' written, '-' dropped or '=' consumed) and
  /// how many blocks are open after it.
  virtual void piece(unsigned long line, const char* p, size_t size, char mark,
                     int depth) = 0;
  /// `pieces` plain lines of a run taken at once, all with `mark`.
  virtual void counted(char mark, unsigned long pieces) = 0;
  /// True when every piece is to be told by itself: then no run of plain
  /// lines is taken at once, and `counted` is never told.
  virtual bool each_piece() const = 0;
};

/// One run: one template, one build.
struct check_config {
  const char* file_name;       ///< names the template in messages
  int explain;                 ///< list every piece with its mark
  int names;                   ///< list the names and variables tested
  check_id_set ignored;        ///< findings not reported
  const char* const* defs;     ///< command-line names, in order
  int def_count;
  check_marks* marks = nullptr;  ///< where each piece's mark goes, or null
  check_seen* seen = nullptr;  ///< what only all builds together judge, or null
  const check_build* spec = nullptr;  ///< the build's own words, or null
};

/// The template's source, read a block at a time.
class check_source {
 public:
  virtual ~check_source() = default;
  /// Copies up to `size` bytes of the template into `buf`: how many, 0 at
  /// its end, or -1 when the read failed.
  virtual long read(unsigned char* buf, size_t size) = 0;
  /// Why the last read failed.
  virtual const char* why() = 0;
};

/// A source read the way the stream layer reads a file (plat_read and
/// plat_error_text, or a test's reads), with their context.
class check_raw_source : public check_source {
 public:
  check_raw_source(raw_read_fn read, error_text_fn why, void* ctx)
      : read_(read), why_(why), ctx_(ctx) {}
  long read(unsigned char* buf, size_t size) override {
    return read_(ctx_, buf, size);
  }
  const char* why() override { return why_(ctx_); }

 private:
  raw_read_fn read_;
  error_text_fn why_;
  void* ctx_;
};

/// Empties the name table and defines the build's names as qondel does,
/// checks the template read from `source` with the environment as it
/// stands, hands each finding to `sink` and writes listings to `out`.  A
/// failed read, or a failed write of `out`, is told on `err` with status 2.
/// Nothing of a run outlives it, so a caller may run it once per build.
int check_run(const check_config& config, check_source* source,
              check_out* out, check_sink* sink, check_out* err);

/// What a one-pass run tells as its builds take their turns.
class check_turns {
 public:
  virtual ~check_turns() = default;
  /// Asked so that the process environment holds build `build`'s
  /// variables: before that build decides a directive line
  /// holding a '$' (the only lines that test a variable), with that line
  /// (`line`, `size` bytes: a variable it tests is named in it), and at the
  /// start and the end of the input with `line` null: every variable.
  /// Each build's findings and marks go to its own sink and marks, so
  /// whose turn it is otherwise needs no telling.
  virtual void enter(size_t build, const char* line, size_t size) = 0;
  /// Told each time every build has closed every block after a directive
  /// line: what the builds' records (check_seen) hold is then complete,
  /// and may be judged and emptied.
  virtual void settled() = 0;
};

/// check_run for `builds` builds in one read of the template: each build
/// has its own filter state, name table (defined from its config's names
/// and put in place before the build decides), follower and rules, and its
/// own sink.  No build lists anything (`explain` and `names` are 0).  A
/// failed read is told once on `err` with status 2.
int check_run_builds(const check_config* configs, check_sink* const* sinks,
                     size_t builds, check_source* source,
                     check_turns* turns, check_out* err);

#endif  // QONDEL_CHECK_CHECKER_H_
