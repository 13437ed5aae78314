// "Did you mean": how near a word the author wrote is to one that would
// have done what the author meant.  Every comparison that decides whether
// a pattern matches is the filter's own wild_match; these functions only
// say which small change would have made it match.
#ifndef QONDEL_CHECK_NEAR_H_
#define QONDEL_CHECK_NEAR_H_

#include <stddef.h>

#include <string>

/// Edits (insert, delete, change, swap two neighbours) between two words,
/// counted up to `most` + 1: any larger distance is told as `most` + 1.
size_t check_edit_distance(const std::string& a, const std::string& b,
                           size_t most);

/// Edits up to which two names count as near: one for a name of up to
/// four bytes (two edits turn "OS" into any other two-byte name), two for
/// longer ones.
size_t check_near_edits(size_t size);

/// Is the set variable `set` near the tested `tested` (which is not set):
/// the same but for case, or within check_near_edits of it?
bool check_near_variable(const std::string& tested, const std::string& set);

/// Is the command-line name `given` the tested word `word` written as a
/// compiler option or in another case: "-DDEBUG", "/DDEBUG", "/DEBUG" or
/// "debug" for "DEBUG"?  Never when the two are equal.
bool check_near_def(const std::string& given, const std::string& word);

/// What keeps a "$" pattern from matching a value it was meant for.
enum check_miss_why {
  CHECK_MISS_CASE = 1,            ///< upper and lower case differ
  CHECK_MISS_PATTERN_QUOTES = 2,  ///< the pattern is in quotes
  CHECK_MISS_VALUE_QUOTES = 4,    ///< the value is in quotes
  CHECK_MISS_COMMENT = 8,         ///< a '#' glued to the pattern belongs to it
  CHECK_MISS_BLANKS = 16,         ///< the value ends in blanks
};

struct check_near_miss {
  int why = 0;        ///< check_miss_why bits; 0 when not near
  std::string fixed;  ///< the pattern's bytes rewritten so that qondel
                      ///< matches the value, or empty where no rewrite of
                      ///< the pattern alone does
};

/// When `pattern` does not match `value` but would with the fewest of the
/// changes above, says which; `comment` is the comment character.
/// Returns false when it matches or is not near.
bool check_pattern_near(const std::string& pattern, const std::string& value,
                        char comment, check_near_miss* miss);

/// `value` as a "$" pattern that matches exactly it: '*', '?' and '\' get
/// a '\' before them.  Empty when the filter would not read it as that one
/// pattern: a blank or control byte in it, the comment character first
/// (where it ends the list), or too long to be read.  A comment character
/// further in belongs to the pattern, as the filter reads it.
std::string check_exact_pattern(const std::string& value, char comment);

#endif  // QONDEL_CHECK_NEAR_H_
