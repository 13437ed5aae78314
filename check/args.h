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
  const char* file;       ///< -f FILE / --file=FILE, or null
  int explain;
  int names;
  int help;
  int version;
  check_id_set ignored;
  std::vector<check_build_arg> builds;
  int matrix;
  int differ;
  const char* html;       ///< --html=FILE, or null
  int format;             ///< a check_format
  int first_def;          ///< index in argv of the first name to define
  // A usage error: what is wrong, and the argument (or part) it is about.
  const char* error;
  const char* error_arg;
  size_t error_arg_size;
};

/// Reads the options in argv[1..argc-1]: they stand before the names, and
/// "--" or the first argument that does not begin with '-' ends them.
/// Returns 0, or -1 on a usage error (`error` says what).
int check_parse_args(int argc, const char* const* argv, check_args* args);

#endif  // QONDEL_CHECK_ARGS_H_
