// What a check found, as records: the rows of the template with the mark
// each build gives them, and the findings.  The listings, the page and the
// machine-readable reports are all written from these.
#ifndef QONDEL_CHECK_REPORT_H_
#define QONDEL_CHECK_REPORT_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "check/builds.h"
#include "check/escape.h"
#include "check/findings.h"
#include "platform/spool.h"

/// One row of the template: a piece, with a mark for each build.
struct check_row {
  unsigned long line;
  std::string text;   ///< without its LF
  std::string marks;  ///< one per build
  int depth;          ///< blocks around it, as the first build reads them
  bool directive;     ///< some build consumed it
};

/// What a build got.
struct check_tally {
  unsigned long written = 0;
  unsigned long dropped = 0;
  unsigned long consumed = 0;
  unsigned long findings = 0;
};

/// A count of check_tally as every report names it: the JSON document's
/// member, the page's column and the word of --explain's summary.
struct check_tally_count {
  const char* name;
  unsigned long check_tally::*field;
};

/// The counts of a build, in the order every report gives them.
inline constexpr check_tally_count CHECK_TALLY_COUNTS[] = {
    {"written", &check_tally::written},
    {"dropped", &check_tally::dropped},
    {"consumed", &check_tally::consumed},
    {"findings", &check_tally::findings},
};

/// A finding as reported: told once for every build it holds in (`build`
/// 0), or for the build it occurred in (from 1).  Its `file` and `build`
/// point into the report.
struct check_reported {
  check_finding finding;
  int build;
};

/// Rows kept in a temporary file as each is complete, so that a template
/// of any size is reported in the same memory: the reports write them back
/// in order after their summaries.
class check_row_file {
 public:
  check_row_file() : spool_(0) {}
  check_row_file(const check_row_file&) = delete;
  check_row_file& operator=(const check_row_file&) = delete;

  /// Makes the file.  Returns false when the system cannot (reason in
  /// plat_error_text).
  bool open();
  /// Adds a row after the others.
  void add(const check_row& row);
  /// Goes back to the first row, to read them all in order.
  void rewind();
  /// The next row, or false after the last one (or once a read failed).
  bool next(check_row* row);
  /// The reason the file could not be written or read, or null.
  const char* error() const {
    return !error_.empty() ? error_.c_str() : spool_.error();
  }

 private:
  bool fill(size_t need);

  plat_spool spool_;
  std::string buf_;  // bytes read and not yet taken
  size_t pos_ = 0;   // the next byte to take of `buf_`
  std::string error_;  // a file cut short
};

/// Findings reported after those a report holds, each made as the report
/// is read, so that findings there may be one of for every branch of the
/// template are never all held at once.  Read once, in order, by the one
/// writer that lists the findings.
class check_later {
 public:
  virtual ~check_later() = default;
  /// How many `next` gives in all.
  virtual size_t count() const = 0;
  /// Moves the next one into `f`; false after the last.
  virtual bool next(check_reported* f) = 0;
};

/// A whole check of one template.
struct check_report {
  std::string file_name;
  std::vector<check_build> builds;
  std::vector<check_tally> tallies;  ///< one per build
  std::vector<check_row> rows;       ///< the rows, unless `row_file` holds them
  check_row_file* row_file = nullptr;
  std::vector<check_reported> findings;  ///< in the order reported
  check_later* later = nullptr;  ///< reported after `findings` (not on the
                                 ///< page), or null
  /// How many `later` gives.
  size_t later_count() const { return later != nullptr ? later->count() : 0; }
};

/// The findings of a report in order: those it holds, then those made as
/// they are read (check_later).
class check_finding_reader {
 public:
  explicit check_finding_reader(const check_report& report) : report_(report) {}
  /// How many there are in all.
  size_t count() const { return report_.findings.size() + report_.later_count(); }
  /// The next finding, or null after the last.
  const check_reported* next();

 private:
  const check_report& report_;
  size_t at_ = 0;
  check_reported later_;
};

/// The rows of a report in order, wherever they are kept.
class check_row_reader {
 public:
  explicit check_row_reader(const check_report& report);
  /// The next row, or null after the last.
  const check_row* next();

 private:
  const check_report& report_;
  size_t at_ = 0;
  check_row row_;
};

/// Where a document's bytes are handed as they gather.
class check_doc_out {
 public:
  virtual ~check_doc_out() = default;
  /// Takes bytes of the document; returns 0, or -1 when they could not be
  /// written (then nothing more is handed on).
  virtual int put(const char* bytes, size_t size) = 0;
};

/// Where a document goes: its bytes gather in `text` and are handed to
/// `to` whenever a block has gathered and at the end; with no `to` the
/// whole document stays in `text`.
struct check_doc {
  std::string text;
  check_doc_out* to = nullptr;
  bool failed = false;
};

/// Hands what `doc` gathered to its `to` once it holds a block.
void check_doc_spill(check_doc* doc);
/// Hands all that `doc` gathered to its `to`.
void check_doc_end(check_doc* doc);

/// True for findings that follow a run (blocks, names): they are reported
/// for each build; the others are about how a line is spelt and are
/// reported once.
bool check_id_follows_run(check_id id);

/// Appends "build N", and ": SPEC" when the build has words, with its
/// control bytes shown as \xNN: the name of a build in messages.
void check_append_build(std::string* to, int number, const check_build& build);


// The writers: each writes one whole document to `doc`, row by row, or
// appends it to `to`.

/// The rows as --explain lists them, with one mark per build, after a
/// header that names the builds and before a summary line per build;
/// with `differ` only the rows whose marks differ.
void check_write_matrix(check_doc* doc, const check_report& report,
                        bool differ, const char* eol);

/// A self-contained HTML5 page of the same.  The page places each finding
/// by its line, so it takes only the findings `findings` holds: a report
/// with findings made later (check_later) is not for it.
void check_write_html(check_doc* doc, const check_report& report,
                      const char* version);

/// One JSON document: the template, the builds and every finding.
void check_write_json(check_doc* doc, const check_report& report,
                      const char* version, const char* eol);

/// A SARIF 2.1.0 log of the findings.
void check_write_sarif(check_doc* doc, const check_report& report,
                       const char* version, const char* eol);

inline void check_write_matrix(std::string* to, const check_report& report,
                               bool differ, const char* eol) {
  check_doc doc;
  check_write_matrix(&doc, report, differ, eol);
  to->append(doc.text);
}

inline void check_write_html(std::string* to, const check_report& report,
                             const char* version) {
  check_doc doc;
  check_write_html(&doc, report, version);
  to->append(doc.text);
}

inline void check_write_json(std::string* to, const check_report& report,
                             const char* version, const char* eol) {
  check_doc doc;
  check_write_json(&doc, report, version, eol);
  to->append(doc.text);
}

inline void check_write_sarif(std::string* to, const check_report& report,
                              const char* version, const char* eol) {
  check_doc doc;
  check_write_sarif(&doc, report, version, eol);
  to->append(doc.text);
}

#endif  // QONDEL_CHECK_REPORT_H_
