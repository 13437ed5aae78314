// The findings that only every build given together can tell: a "$"
// condition that no build's value matches (but nearly), a variable that no
// build sets (but one of a near name), a branch that no build writes.  Each
// build's run records what it saw (check_seen); the session hands every
// build's record here once all have run.
#ifndef QONDEL_CHECK_ACROSS_H_
#define QONDEL_CHECK_ACROSS_H_

#include <stddef.h>

#include <set>
#include <string>
#include <vector>

#include "check/builds.h"
#include "check/findings.h"

/// A pattern of a "$" condition that misses the build's value by little.
struct check_miss_seen {
  size_t pattern;         ///< its index among the condition's patterns
  unsigned long column;   ///< where it starts
  std::string text;       ///< its bytes
  int why;                ///< check_miss_why bits
  check_fix fix;          ///< the line with the pattern rewritten, or none
};

/// One "$" condition as one build saw it.
struct check_env_seen {
  unsigned long line;
  unsigned long column;   ///< of the variable's name
  std::string name;
  bool patterns;          ///< patterns follow the name
  bool set;               ///< this build sets the variable
  std::string value;      ///< its value, when set
  bool matched;           ///< a pattern matches the value (or none is given)
  bool explained;         ///< another finding tells what is wrong with it
  std::vector<check_miss_seen> misses;
};

/// One branch of a block: from its "if", "elif" or "else" to the next.
struct check_branch_seen {
  unsigned long line;     ///< of the directive that begins it
  long parent;            ///< the branch it stands in, or -1 at the top
  unsigned long lines;    ///< its lines of text, those of inner blocks too
  unsigned long written;  ///< of them, the lines this build writes
  bool constant;          ///< never written by design: '!iffalse', or a
                          ///< branch after '!iftrue'
  bool tests = false;     ///< begun by an if or elif, not an else
  std::string condition;  ///< what follows its "if" or "elif", as read
};

/// What one build's run saw.  With one build, only the "$" conditions that
/// may miss its value by little are kept, so that a check of one build
/// holds nothing that grows with the template.
struct check_seen {
  bool several = false;  ///< set by the caller: two or more builds are given
  /// A line that makes qondel-reduce keep its whole block as it stands (an
  /// if or elif with a condition word qondel does not know, an odd "el", a
  /// long line with a piece that is a directive, the depth limit): no
  /// qondel-reduce line is named then.
  bool kept_whole = false;
  std::vector<check_env_seen> env;
  std::vector<check_branch_seen> branches;
};

/// The findings over every build's record (`seen`, one per build, in the
/// order of `builds`; `builds` is empty when the command line gives the
/// only build).  `comment` is the comment character.
std::vector<check_finding> check_across(const std::vector<check_build>& builds,
                                        const std::vector<check_seen>& seen,
                                        char comment);

/// What of check_across is told beside the findings of each build: a
/// branch that no build writes is left out where another finding stands on
/// its line (`lines_told`, or one of check_across's own), since a branch
/// whose condition is mistyped is told by the finding about the mistake.
std::vector<check_finding> check_across_told(
    const std::vector<check_build>& builds, const std::vector<check_seen>& seen,
    char comment, const std::set<unsigned long>& lines_told);

#endif  // QONDEL_CHECK_ACROSS_H_
