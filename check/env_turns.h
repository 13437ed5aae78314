// A one-pass run's turns: the environment follows the build whose turn it
// is.  Where the system lets a table of variables stand before the
// environment, each build's values are put in the table as its turn
// comes.  Elsewhere a variable changes only where that build gives it
// another value than the one in place, and only when the line about to be
// decided names it, so that a change of hands costs a call only for what
// the line may test and differs.
#ifndef QONDEL_CHECK_ENV_TURNS_H_
#define QONDEL_CHECK_ENV_TURNS_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "check/builds.h"
#include "check/checker.h"
#include "platform/platform.h"

class check_env_turns : public check_turns {
 public:
  explicit check_env_turns(const std::vector<check_build>& builds);
  // The table goes with the turns, whichever way the run ends.
  ~check_env_turns();
  check_env_turns(const check_env_turns&) = delete;
  check_env_turns& operator=(const check_env_turns&) = delete;

  /// Puts build `build`'s variables in place as its turn comes.
  void enter(size_t build, const char* line, size_t size) override;
  /// Judges nothing: a run that judges what the builds saw says how in a
  /// class of its own.
  void settled() override {}

  /// Puts the process's own values back.
  void leave();

 private:
  // A variable's value in the environment: unset, or set to `text`.
  struct value {
    bool set;
    std::string text;
    bool operator!=(const value& o) const {
      return set != o.set || (set && text != o.text);
    }
    // As the system hands it out: null when unset.
    const char* c_str() const { return set ? text.c_str() : nullptr; }
  };

  void put(size_t i, const value& to);

  std::vector<std::string> names_;   // every variable some build sets or removes
  std::vector<value> own_;           // each one's value in the process
  std::vector<std::vector<value>> of_;  // each one's value in each build
  std::vector<const value*> in_place_;  // each one's value as it is set now
  std::vector<plat_env_entry> table_;   // put before the environment, or empty
};

#endif  // QONDEL_CHECK_ENV_TURNS_H_
