#include "check/args.h"

#include <string.h>

namespace {

int fail(check_args* a, const char* error, const char* arg, size_t size) {
  a->error = error;
  a->error_arg = arg;
  a->error_arg_size = size;
  return -1;
}

bool begins(const char* text, const char* word) {
  return strncmp(text, word, strlen(word)) == 0;
}

}  // namespace

int check_parse_args(int argc, const char* const* argv, check_args* a) {
  *a = check_args();
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && strcmp(arg, "--") == 0) {
      options = false;
      continue;
    }
    if (!options || arg[0] != '-' || arg[1] == '\0') {
      a->defs.push_back(arg);
      continue;
    }
    if (strcmp(arg, "-f") == 0) {
      if (i + 1 == argc) return fail(a, "option needs a file name", arg, strlen(arg));
      a->file = argv[++i];
    } else if (begins(arg, "--file=")) {
      a->file = arg + 7;
      if (a->file[0] == '\0') return fail(a, "option needs a file name", arg, strlen(arg));
    } else if (strcmp(arg, "--explain") == 0) {
      a->explain = 1;
    } else if (strcmp(arg, "--names") == 0) {
      a->names = 1;
    } else if (begins(arg, "--ignore=")) {
      const char* bad;
      size_t size;
      if (check_ids_parse(arg + 9, &a->ignored, &bad, &size) != 0)
        return fail(a, "unknown finding", bad, size);
    } else if (strcmp(arg, "--help") == 0) {
      a->help = 1;
    } else if (strcmp(arg, "--version") == 0) {
      a->version = 1;
    } else {
      return fail(a, "unknown option", arg, strlen(arg));
    }
  }
  return 0;
}
