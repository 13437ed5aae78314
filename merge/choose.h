// Choosing the condition that selects exactly some builds.
#ifndef QONDEL_MERGE_CHOOSE_H_
#define QONDEL_MERGE_CHOOSE_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace merge {

/// What tells one build from another in a condition.
struct BuildFacts {
  /// The names qondel keeps of the build (cut as its table cuts them).
  std::vector<std::string> names;
  /// The value of each variable that every build sets or removes; false
  /// in `.first` for a removed one.
  std::vector<std::pair<bool, std::string>> values;
};

/// Answers what a condition (the text after "if", as in "def BOR\n") does
/// in a build: qondel's own reading, in the build's names and environment.
class Judge {
 public:
  virtual ~Judge() = default;
  virtual bool Holds(size_t build, const std::string& condition) = 0;
};

/// A condition word's pattern for a variable's value: '*', '?' and '\'
/// taken literally, a '#' that would end the list escaped, bytes that would
/// end the word matched by '?', at most what one word of a condition holds
/// (a longer value is matched by its start and '*').  It may match other
/// values too: what it selects is asked of the Judge.
std::string value_pattern(const std::string& value);

/// Finds the shortest condition that holds in every build of `yes` and in
/// none of `no`, as qondel reads it: the fewest words first (names of
/// "def", patterns of "$"), then the fewest bytes.  Candidates are a list
/// of names some of `yes` are given and none of `no` ("def"), the reverse
/// ("ndef"), and the values of a variable that every build sets or
/// removes ("$VAR" and "n$VAR"); each is held against every build of
/// `yes` and `no` by the Judge before it is taken.
class Chooser {
 public:
  Chooser(const std::vector<BuildFacts>& builds,
          const std::vector<std::string>& variables, Judge* judge)
      : builds_(builds), variables_(variables), judge_(judge) {}

  /// The condition text after "if" (no line end), or "" when no one
  /// condition does it.  Remembered for the next time it is asked.
  std::string Condition(uint64_t yes, uint64_t no);

  /// Longest condition text taken: a directive line is read as one piece
  /// of 1022 bytes at most, "!elif" and the LF around it.
  static const size_t kMaxText = 1000;

 private:
  std::string Find(uint64_t yes, uint64_t no);
  bool Selects(const std::string& text, uint64_t yes, uint64_t no);
  // The shortest list of the `names` (each with the builds it covers)
  // that covers `target`, or none.
  static std::vector<size_t> Cover(
      const std::vector<std::pair<std::string, uint64_t>>& names,
      uint64_t target);

  const std::vector<BuildFacts>& builds_;
  const std::vector<std::string>& variables_;
  Judge* judge_;
  std::map<std::pair<uint64_t, uint64_t>, std::string> known_;
};

}  // namespace merge

#endif  // QONDEL_MERGE_CHOOSE_H_
