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

/// A finding as reported: told once for every build it holds in (`build`
/// 0), or for the build it occurred in (from 1).  Its `file` and `build`
/// point into the report.
struct check_reported {
  check_finding finding;
  int build;
};

/// A whole check of one template.
struct check_report {
  std::string file_name;
  std::vector<check_build> builds;
  std::vector<check_tally> tallies;  ///< one per build
  std::vector<check_row> rows;
  std::vector<check_reported> findings;  ///< in the order reported
};

/// True for findings that follow a run (blocks, names): they are reported
/// for each build; the others are about how a line is spelt and are
/// reported once.
bool check_id_follows_run(check_id id);

/// Appends "build N", and ": SPEC" when the build has words, with its
/// control bytes shown as \xNN: the name of a build in messages.
void check_append_build(std::string* to, int number, const check_build& build);


// The writers: each appends one whole document to `to`.

/// The rows as --explain lists them, with one mark per build, after a
/// header that names the builds and before a summary line per build;
/// with `differ` only the rows whose marks differ.
void check_write_matrix(std::string* to, const check_report& report,
                        bool differ, const char* eol);

/// A self-contained HTML5 page of the same.
void check_write_html(std::string* to, const check_report& report,
                      const char* version);

/// One JSON document: the template, the builds and every finding.
void check_write_json(std::string* to, const check_report& report,
                      const char* version, const char* eol);

/// A SARIF 2.1.0 log of the findings.
void check_write_sarif(std::string* to, const check_report& report,
                       const char* version, const char* eol);

#endif  // QONDEL_CHECK_REPORT_H_
