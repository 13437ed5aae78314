// qondel-check's command line.
#ifndef QONDEL_CHECK_ARGS_H_
#define QONDEL_CHECK_ARGS_H_

#include <stddef.h>

#include <vector>

#include "check/findings.h"

/// A --build=SPEC or --builds=FILE, in the order given.
struct check_build_arg {
  bool list;         ///< --builds: `text` names a file of SPECs
  const char* text;
};

struct check_args {
  const char* file = nullptr;  ///< -f FILE / --file=FILE, or null
  int explain = 0;
  int names = 0;
  int help = 0;
  int version = 0;
  check_id_set ignored = 0;
  std::vector<const char*> defs;  ///< the names to define, in order
  std::vector<check_build_arg> builds;
  int matrix = 0;
  int differ = 0;
  const char* html = nullptr;  ///< --html=FILE, or null
  int format = 0;              ///< a check_format
  int fix = 0;                 ///< --fix
  const char* in_place = nullptr;  ///< --in-place[=SUFFIX]: the suffix ("" none)
  // A usage error: what is wrong, and the argument (or part) it is about.
  const char* error = nullptr;
  const char* error_arg = nullptr;
  size_t error_arg_size = 0;
};

/// Reads argv[1..argc-1].  Options may stand anywhere before "--", as in
/// other GNU-style tools; every other argument, and every argument after
/// "--", is a name (so a name that begins with '-' comes after "--").  A
/// lone "-" is a name.  An option that takes a value takes it after '='
/// or as the next argument (`--html=FILE`, `--html FILE`), and `-f` also
/// glued to it (`-fFILE`).  Returns 0, or -1 on a usage error (`error` says
/// what).
int check_parse_args(int argc, const char* const* argv, check_args* args);

#endif  // QONDEL_CHECK_ARGS_H_
