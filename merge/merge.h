// qondel-merge: one template from several makefiles, each paired with the
// build that must make it, proven before it is written: qondel, given each
// build's names and environment, makes that build's makefile from it.
#ifndef QONDEL_MERGE_MERGE_H_
#define QONDEL_MERGE_MERGE_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "check/builds.h"

namespace merge {

/// Builds one merge serves: each is one bit of the sets that blocks
/// select, in one 64-bit word.
const size_t kMaxBuilds = 64;

/// A set of builds (or of distinct makefiles), one bit each.
typedef uint64_t Set;

/// One build and the makefile it must make.
struct Pair {
  std::string spec;  ///< as the user gave it, for messages
  std::string file;  ///< the makefile's name, for messages
  std::string bytes; ///< the makefile as it stands on the disk
  check_build build; ///< its build as the checker reads it
};

/// What stops a merge: a line of a makefile (line 0: the file itself, or a
/// build), told as `FILE:LINE: REASON` or `FILE: REASON`.
struct Problem {
  std::string file;
  unsigned long line;
  std::string reason;
};

/// What qondel writes of a makefile: the bytes before its first Ctrl-Z
/// (where qondel's reading stops), each line end as CR LF.  A CR anywhere
/// but right before an LF is no line end and is refused before this is
/// asked.
std::string written_form(const std::string& bytes);

/// Knobs for tests.
struct Options {
  /// Called on the template before the proof: a test breaks the merge on
  /// purpose with it, to see the proof fail.
  void (*corrupt)(std::string* templ) = nullptr;
};

/// The outcome of a merge.
struct Result {
  bool ok = false;
  std::string templ;              ///< the proven template, when ok
  std::vector<Problem> problems;  ///< why not, when not ok
  /// Lines of the template, and distinct lines of all the makefiles
  /// together: how much larger the template is than what it must hold.
  size_t template_lines = 0;
  size_t distinct_lines = 0;
};

/// Merges the pairs (at least two, at most kMaxBuilds) into one template
/// and proves it with qondel's own filter, in this process, in every
/// build.  The proof sets the filter's name table and answers environment
/// variables from a table of its own while it runs; both are as before
/// afterwards but for the name table, which is left empty.
Result merge_pairs(const std::vector<Pair>& pairs, const Options& options);

/// Reads a list of pairs: one a line, a SPEC's words and then the
/// makefile as the last word, read as the checker reads a build list
/// (blanks and tabs between words, double quotes keep blanks in a word, a
/// word beginning with '#' ends its line, blank lines skipped).  Returns
/// 0, or -1 with `*line` the line at fault and `*error` why.
int read_pair_list(const std::string& text, std::vector<Pair>* pairs,
                   unsigned long* line, std::string* error);

}  // namespace merge

#endif  // QONDEL_MERGE_MERGE_H_
