// The rules of qondel-check.  Each looks at a piece of the template where
// the follower (check/follow.h) stands, with the filter's own state and
// reading of the line, and makes a record of what it finds
// (check/findings.h): no rule writes words.  The records of a line are
// handed to the sink as the line ends, the fixes of the line merged into
// one edit first.
#ifndef QONDEL_CHECK_RULES_H_
#define QONDEL_CHECK_RULES_H_

#include <stddef.h>

#include <set>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/findings.h"
#include "check/fix.h"
#include "check/listings.h"
#include "cond/cond.h"
#include "cond/reader.h"

/// A line and a column of the template, from 1; line 0: the command line.
struct check_place {
  unsigned long line;
  unsigned long column;
};

/// An open block: the directive that opened it and its '!else' (line 0:
/// none yet).
struct check_block {
  check_place opened;
  check_place els;
  long branch = -1;     ///< its branch in the record of what the run saw
  bool always = false;  ///< its "if" always holds ('!iftrue'): no later
                        ///< branch is ever chosen
};

/// Where the follower stands, which the rules read.
struct check_position {
  unsigned long line = 1;         ///< the piece's, from 1
  unsigned long line_offset = 0;  ///< bytes of the line before the piece
};

/// A build that a rewritten line is checked in: its run's configuration
/// and the build to put in place first, its names and variables (null:
/// the names and environment in place are the build's).
struct check_line_build {
  const check_config* config;
  const check_build* build;
};

/// What the line `text` (line `line` of a template read with the filter's
/// `state`) draws: every rule's findings in each of `builds` and, with
/// `across`, the findings of the check across all of them (`given` is the
/// builds as the check across takes them).  A fix is offered only for a
/// line that draws nothing here.
std::vector<check_finding> check_line_findings(
    const std::vector<check_line_build>& builds,
    const std::vector<check_build>& given, bool across,
    const cond_state& state, unsigned long line, const std::string& text);

/// check_fix_gate with what a line draws in every one of `builds` and
/// across them (`given` as the check across takes them): the fixes every
/// build's findings and the check across offer, settled once every build
/// has been read.
void check_fix_gate_builds(const std::vector<check_finding*>& findings,
                           const std::vector<check_line_build>& builds,
                           const std::vector<check_build>& given,
                           const cond_state& state);

class check_rules {
 public:
  /// `state` is the filter's (its directive and comment characters);
  /// `at` the follower's position; `listing` keeps the names tested.
  check_rules(const check_config& config, const cond_state& state,
              const check_position& at, check_listing* listing,
              check_sink* sink)
      : config_(config), state_(state), at_(at), listing_(listing),
        sink_(sink) {}

  /// Defines the build's names as qondel does, in an emptied table, and
  /// tells what qondel ignores or cuts of them.
  void define_names();

  /// The first piece of a line: `d` is the filter's reading of its keyword
  /// and `inner` the innermost block open before it (null: none).
  void line_start(const char* p, size_t size, const cond_directive& d,
                  const check_block* inner);

  /// A later piece of a long line (`d` its keyword's reading), whose first
  /// piece was a directive when `first_directive`.  Returns whether it told
  /// a finding.
  bool long_line(const char* p, const cond_directive& d, int written,
                 bool first_directive);

  /// A line written with a '\\' at `backslash` at its end, and right after
  /// it the directive `p` that qondel consumed.
  void continued(check_place backslash, const char* p);

  /// A directive with no open block; `unopened` is the '!if' written
  /// unchanged whose '!endif' it may be (null: none).
  void stray(const char* p, const cond_directive& d,
             const check_place* unopened);

  /// An '!else' or '!elif' after the block's '!else' at `els`.
  void dead_branch(const char* p, const cond_directive& d, check_place els);

  /// A byte the text conventions change, in the form of its message: a
  /// check_text_bytes_form (a stray CR, in an input with an LF or with
  /// none, a Ctrl-Z, a NUL in a line written or dropped).
  void text_byte(check_place where, unsigned long form);

  /// The end of a whole input: the blocks still open, the directives at
  /// the depth limit (how many, the first, the '!endif' lines they left
  /// over) and the names no def list tested.
  void input_end(const std::vector<check_block>& open,
                 unsigned long depth_count, check_place depth_first,
                 unsigned long depth_strays);

  /// Offers no fix on `line`, whose bytes are not the line as read.
  void drop_fixes(unsigned long line) {
    for (check_finding& f : pending_) {
      if (f.fix.line == line) f.fix = check_fix();
    }
  }

  /// Hands the findings made so far to the sink, the fixes of each line
  /// merged.  (Called at every line's end: most have none.)
  void flush() {
    if (!pending_.empty()) hand_on();
  }

  int reported() const { return reported_; }

 private:
  void emit(check_finding f);
  void hand_on();
  friend std::vector<check_finding> check_line_findings(
      const std::vector<check_line_build>& builds,
      const std::vector<check_build>& given, bool across,
      const cond_state& state, unsigned long line, const std::string& text);
  check_place at(const char* p, const char* byte) const {
    return check_place{at_.line,
                       at_.line_offset + static_cast<unsigned long>(byte - p) + 1};
  }
  void directive(const char* p, const cond_directive& d,
                 const check_block* inner);
  void keyword(const char* p, const cond_directive& d,
               const cond_condition& c, const check_block* inner);
  void condition(const char* p, const cond_directive& d,
                 const cond_condition& c);
  void def_list(const char* p, const cond_condition& c,
                const cond_directive& d);
  void env_list(const char* p, const cond_condition& c);
  void env_seen(const char* p, const cond_condition& c, const char* name_end);
  void indented(const char* p);
  void meant(const char* p, const cond_directive& d);
  std::vector<std::string> words_after_cut(const char* p) const;

  // A block as its author meant it: a keyword line that its fix makes
  // an '!if...' counts as the one it is fixed into.
  struct meant_block {
    unsigned long line;  // its opening line
    bool by_fix;         // qondel reads that line as one only once fixed
    bool fixed;          // and its fix was offered
  };

  const check_config& config_;
  const cond_state& state_;
  const check_position& at_;
  check_listing* listing_;
  check_sink* sink_;
  int reported_ = 0;
  bool settling_ = true;  // fixes are settled (not in a run that settles one)
  bool used_[COND_MAX_NAMES] = {};      // names a def list matched
  std::vector<check_finding> pending_;  // made, not yet handed on
  bool explained_ = false;  // a finding already tells what is wrong with
                            // this line's condition
  char cut_list_ = 0;       // 'd' or '$': the list of this directive runs
                            // on past its first piece
  std::string cut_word_;    // the word the cut splits, its first part
  std::set<std::string> def_words_;  // every word of every def list
  std::vector<meant_block> meant_;    // open, the innermost last
  unsigned long meant_deeper_ = 0;    // open past qondel's depth limit
  bool meant_closed_ = false;  // the last line closed the innermost one
};

#endif  // QONDEL_CHECK_RULES_H_
