// The builds a template serves, as the user lists them: the names each one
// defines and the environment variables it sets or removes.
#ifndef QONDEL_CHECK_BUILDS_H_
#define QONDEL_CHECK_BUILDS_H_

#include <stddef.h>

#include <string>
#include <vector>

/// One variable a build sets (VAR=VALUE) or removes (-VAR).
struct check_setting {
  std::string name;
  std::string value;
  bool unset;
};

/// One build.
struct check_build {
  std::string spec;                 ///< its words joined by one blank
  std::vector<std::string> names;   ///< names it defines, in order
  std::vector<check_setting> env;   ///< variables, in order (the last wins)
  /// For each name, the VAR=VALUE word right before it, or empty (also for
  /// a quoted name): where a value with a blank was not quoted, its tail
  /// is such a name.
  std::vector<std::string> after_setting;
};

/// Reads one SPEC: words separated by blanks and tabs; a word NAME=VALUE
/// sets a variable, -NAME removes one, any other word is a name to define.
/// Double quotes keep blanks in a word and are taken away
/// (`P="C:\Program Files"`, `"P=C:\Program Files"`); a backslash is a
/// byte like any other.
/// Returns 0, or -1 with `*error` saying what is wrong and `*bad` the word.
int check_build_parse(const char* spec, size_t size, check_build* build,
                      const char** error, std::string* bad);

/// Reads a build list: one SPEC a line; blank lines and lines whose first
/// word begins with '#' are skipped, and a word beginning with '#' ends
/// its line.  CR LF line ends are read as LF.  Returns 0, or -1 with
/// `*line` the line at fault and `*error`, `*bad` as for check_build_parse.
int check_builds_parse(const std::string& text, std::vector<check_build>* builds,
                       unsigned long* line, const char** error,
                       std::string* bad);

/// What a build changed in the process environment, to be put back.
struct check_saved_env {
  std::string name;
  std::string value;
  bool was_set;
};

/// Gives the process environment the build's settings, keeping in `saved`
/// what they replaced.  Returns 0, or -1 when the system refused one (the
/// ones before it stay in `saved`).
int check_build_enter(const check_build& build,
                      std::vector<check_saved_env>* saved);

/// Puts back what check_build_enter replaced, and empties `saved`.
void check_build_leave(std::vector<check_saved_env>* saved);

#endif  // QONDEL_CHECK_BUILDS_H_
