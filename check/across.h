// The findings that only every build given together can tell: a "$"
// condition that no build's value matches (but nearly), a variable that no
// build sets (but one of a near name), a branch that no build writes.  Each
// build's run records what it saw (check_seen); the session hands every
// build's record here once all have run.
#ifndef QONDEL_CHECK_ACROSS_H_
#define QONDEL_CHECK_ACROSS_H_

#include <stddef.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/builds.h"
#include "check/findings.h"
#include "reduce/decide.h"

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
                          ///< (in the first build's record only)
};

/// What one build's run saw.  With one build, only the "$" conditions that
/// may miss its value by little are kept, so that a check of one build
/// holds nothing that grows with the template.
struct check_seen {
  bool several = false;  ///< set by the caller: two or more builds are given
  /// Set by the caller: the first build's record, or one that stands alone.
  /// Every build reads the same lines and blocks, so only this record
  /// notes what they read alike: the lines that keep a block whole
  /// (kept_whole) and the conditions of branches.
  bool first = true;
  /// A line that makes qondel-reduce keep its whole block as it stands (an
  /// if or elif with a condition word qondel does not know, an odd "el", a
  /// long line with a piece that is a directive, the depth limit): no
  /// qondel-reduce line is named then.
  bool kept_whole = false;
  std::vector<check_env_seen> env;
  std::vector<check_branch_seen> branches;
};

/// Judges the builds' records a part at a time, so that what they hold
/// need not grow with the template: hand it every build's record (one per
/// build, in the order of `builds`) each time every build has closed every
/// block, then empty the records; the findings are those of one judgement
/// of the whole, in the same order.
class check_across_judge {
 public:
  /// Conditions met again keep the qondel-reduce options worked out for
  /// them; a memo full to this many is emptied, so that it does not grow
  /// with the template.
  static const size_t kOptionsMemo = 4096;

  /// `builds` is empty when the command line gives the only build; it
  /// outlives the judge.  `comment` is the comment character.
  check_across_judge(const std::vector<check_build>& builds, char comment);

  /// Judges what the records hold now: every block in them is closed.
  void judge(const std::vector<check_seen>& seen);

  /// The findings of every part judged, as check_across tells them; they
  /// are handed over, and the judge holds none after.
  std::vector<check_finding> findings();

  /// The findings as check_across_told tells them, handed over likewise.
  std::vector<check_finding> told(const std::set<unsigned long>& lines_told);

  /// Leaves out what check_across_told leaves out: each branch that no
  /// build writes on a line of `lines_told` or of another finding here.
  void leave_out(const std::set<unsigned long>& lines_told);

  /// Readies the findings of every part judged to be handed over one at a
  /// time by next(), in the order check_across tells them: the caller need
  /// not hold them all twice.  Returns how many there are.
  size_t start();

  /// Moves the next finding into `f`; false when every one was handed
  /// over, and the judge then holds none.
  bool next(check_finding* f);

  /// How many findings next() has yet to hand over.
  size_t left() const {
    return no_match_.size() + unset_.size() + no_build_writes_.size() - handed_;
  }

 private:
  /// A finding with the place that orders it: the first build to read it.
  struct keyed {
    size_t build;
    unsigned long line, column;
    check_finding f;
  };
  /// A variable's first reading and whether any build that read it sets it.
  struct tested {
    size_t build;
    unsigned long line, column;
    bool set;
  };
  void no_match(const std::vector<check_seen>& seen);
  void variables(const std::vector<check_seen>& seen);
  std::vector<keyed> unset_variable() const;
  void no_build_writes(const std::vector<check_seen>& seen);
  reduce::Assumptions shared(const std::string& after) const;
  std::string reduce_options(const std::string& after);
  std::string work_out_options(const std::string& after) const;

  /// What every build shares, made once.
  struct sharing {
    explicit sharing(const std::vector<check_build>& builds);
    std::vector<std::set<std::string>> given;  ///< each build's names
    reduce::Assumptions assumed;  ///< without the words of a condition
  };

  /// A "$" condition as one build read it, and a branch as one build saw
  /// it: sorted, they put every build's reading of one place together.
  struct env_reading {
    unsigned long line, column;
    size_t build, index;
    const check_env_seen* e;
    bool operator<(const env_reading& o) const {
      return std::tie(line, column, build, index) <
             std::tie(o.line, o.column, o.build, o.index);
    }
  };
  struct branch_reading {
    unsigned long line;
    size_t build, index;
    bool operator<(const branch_reading& o) const {
      return std::tie(line, build, index) < std::tie(o.line, o.build, o.index);
    }
  };
  /// A branch as every build together saw it.
  struct branch_sum {
    unsigned long line = 0;
    unsigned long lines = 0;
    bool written = false;
    bool constant = false;
    long parent_line = -1;  ///< the line of the branch around it, or -1
    const check_branch_seen* first = nullptr;  ///< as the first build saw it
  };

  const std::vector<check_build>& builds_;
  char comment_;
  sharing sharing_;
  bool kept_whole_ = false;
  std::vector<keyed> no_match_;
  std::vector<keyed> unset_;  ///< made by start()
  size_t handed_ = 0;         ///< findings next() handed over
  std::map<std::string, tested> vars_;
  std::unordered_map<std::string, std::string> options_of_;  ///< see kOptionsMemo
  /// Room for judging one part, kept from part to part so that each does
  /// not ask for it anew; it grows to the largest part, not the template.
  std::vector<env_reading> env_readings_;
  std::vector<const check_env_seen*> at_place_;
  std::vector<branch_reading> branch_readings_;
  std::vector<branch_sum> branches_;
  /// A branch that no build writes, kept small until the findings are
  /// made: there may be one for every branch of the template.
  struct unwritten {
    unsigned long line;
    unsigned long lines;
    std::string options;  ///< of the qondel-reduce line that removes it, or empty
  };
  std::vector<unwritten> no_build_writes_;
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
