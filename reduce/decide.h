// What a set of assumptions about the builds decides of a template: of a
// condition, and whether a line makes its whole top-level block be kept as
// it stands.  qondel-reduce decides by it, and qondel-check asks it which
// qondel-reduce line removes a branch.
//
// The promise of qondel-reduce: for every build the assumptions allow,
// qondel makes the same makefile from the reduced template as from the
// original.  A build gives qondel at most COND_MAX_NAMES names, each a word
// of at most COND_NAME_LEN bytes with no blank, tab, CR or LF, and any
// environment.  Whatever the reduction cannot prove for every such build it
// keeps as it stands.
#ifndef QONDEL_REDUCE_DECIDE_H_
#define QONDEL_REDUCE_DECIDE_H_

#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

namespace reduce {

/// What the user knows of every build.
struct Assumptions {
  std::vector<std::string> defined;    ///< -D: given in every build
  std::vector<std::string> undefined;  ///< -U: given in no build
  /// -s: VAR holds VALUE in every build.
  std::vector<std::pair<std::string, std::string>> set;
  std::vector<std::string> unset;      ///< -u: unset in every build
  bool only_given = false;  ///< -k: no name is given but those of -D
  bool constants = false;   ///< --constants: decide iftrue, iffalse and the like
};

/// Why a set of assumptions describes no build, or null when it is sound:
/// more -D names than qondel keeps, a name it would cut or that holds a
/// blank, a name both given and not, a variable both set and unset.
/// `what` is set to the offending name.
const char* check_assumptions(const Assumptions& a, std::string* what);

/// The truth of a condition over every allowed build.
enum Truth { kFalse = 0, kTrue = 1, kOpen = 2 };

/// Whether the piece `piece` of a line, as qondel reads it, makes the
/// reduction keep its whole top-level block as it stands: an if or elif
/// with a condition word qondel does not know, an odd "el", the depth
/// limit, or (`long_line`: the line is read as several pieces) a piece
/// that begins with the prefix.  `depth`: the blocks open around it, as a
/// dropped region counts them.
bool keeps_block(const char* piece, bool long_line, int depth);

/// What `a`, which check_assumptions found sound, decides of the condition
/// `after` (what follows "if" or "elif" on a directive line), as the
/// reduction decides it.  Leaves qondel's name table as it was.
Truth decide_condition(const char* after, const Assumptions& a);

/// Names the truth as --list shows it.
const char* truth_name(Truth t);

// For the reductions (rewrite.h, stream.h), which read a whole template
// with qondel's name table set once.

/// Sets qondel's name table to the -D names of `a`.
void define_names(const Assumptions& a);

/// decide_condition with the name table as define_names(a) left it.
Truth condition_truth(const char* after, const Assumptions& a);

/// `view`, a directive whose "def" list starts at `list`, without the words
/// no build allowed by `a` can match, where taking them out leaves the
/// names the list finds as they were.
std::string without_dead_words(const std::string& view, size_t list,
                               const Assumptions& a);

}  // namespace reduce

#endif  // QONDEL_REDUCE_DECIDE_H_
