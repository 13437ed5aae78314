#include "check/args.h"

#include <string.h>

#include "check/session.h"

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
    } else if (begins(arg, "--build=")) {
      a->builds.push_back(check_build_arg{false, arg + 8});
    } else if (begins(arg, "--builds=")) {
      if (arg[9] == '\0') return fail(a, "option needs a file name", arg, strlen(arg));
      a->builds.push_back(check_build_arg{true, arg + 9});
    } else if (strcmp(arg, "--matrix") == 0) {
      a->matrix = 1;
    } else if (strcmp(arg, "--differ") == 0) {
      a->differ = 1;
    } else if (begins(arg, "--html=")) {
      a->html = arg + 7;
      if (a->html[0] == '\0') return fail(a, "option needs a file name", arg, strlen(arg));
    } else if (begins(arg, "--format=")) {
      const char* f = arg + 9;
      if (strcmp(f, "text") == 0) {
        a->format = CHECK_FORMAT_TEXT;
      } else if (strcmp(f, "json") == 0) {
        a->format = CHECK_FORMAT_JSON;
      } else if (strcmp(f, "sarif") == 0) {
        a->format = CHECK_FORMAT_SARIF;
      } else {
        return fail(a, "unknown format (text, json or sarif)", f, strlen(f));
      }
    } else if (strcmp(arg, "--fix") == 0) {
      a->fix = 1;
    } else if (strcmp(arg, "--in-place") == 0) {
      a->in_place = "";
    } else if (begins(arg, "--in-place=")) {
      a->in_place = arg + 11;
    } else if (strcmp(arg, "--help") == 0) {
      a->help = 1;
    } else if (strcmp(arg, "--version") == 0) {
      a->version = 1;
    } else {
      return fail(a, "unknown option", arg, strlen(arg));
    }
  }
  if (a->in_place != nullptr && !a->fix)
    return fail(a, "only --fix takes", "--in-place", 10);
  if (a->in_place != nullptr &&
      (a->file == nullptr || strcmp(a->file, "-") == 0))
    return fail(a, "a template on standard input cannot be rewritten:",
                "--in-place", 10);
  if (a->fix && a->in_place == nullptr &&
      (a->format != CHECK_FORMAT_TEXT || a->explain || a->names || a->matrix))
    return fail(a, "--fix writes the template on standard output, so it cannot be combined with",
                a->format != CHECK_FORMAT_TEXT ? "--format"
                : a->explain                   ? "--explain"
                : a->names                     ? "--names"
                                               : "--matrix",
                a->format != CHECK_FORMAT_TEXT ? 8
                : a->explain                   ? 9
                : a->names                     ? 7
                                               : 8);
  if (a->differ && !a->matrix)
    return fail(a, "only --matrix takes", "--differ", 8);
  if (a->format != CHECK_FORMAT_TEXT && (a->explain || a->names || a->matrix))
    return fail(a, "a report on standard output cannot be combined with",
                a->explain ? "--explain" : a->names ? "--names" : "--matrix",
                a->explain ? 9 : a->names ? 7 : 8);
  return 0;
}
