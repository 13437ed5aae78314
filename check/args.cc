/*
 * Turns qondel-check's argv into a check_args in one pass: each argument is a name, an option with
 * a value (read by value_of) or a flag, and every name after "--" is kept as given. Once all
 * arguments are read, the combinations that cannot work together are checked. The first usage
 * error stops parsing; fail() records it in the check_args, and -1 is returned.
 */
#include "check/args.h"

#include <string.h>

#include "check/session.h"

namespace {

bool begins(const char* text, const char* word) {
  return strncmp(text, word, strlen(word)) == 0;
}

// Every error path ends in one return through this; `size` lets the error name just part of an
// argument, such as one item of an --ignore list.
int fail(check_args* a, const char* error, const char* arg, size_t size) {
  a->error = error;
  a->error_arg = arg;
  a->error_arg_size = size;
  return -1;
}

// What an option that takes a value found at argv[*i].
enum value_form {
  NOT_THIS,  // argv[*i] is another option
  GIVEN,     // `*value` is the value (maybe empty)
  MISSING,   // the option is the last argument: no value follows it
};

// Reads the option `name` with its value, as GNU-style tools take it:
// `--name=VALUE` or `--name VALUE` for a long name, `-xVALUE` or `-x VALUE`
// for a short one (`name` "-x").  The next argument is the value whatever
// it holds, so `--html -` writes a page named "-".
value_form value_of(int argc, const char* const* argv, int* i,
                    const char* name, const char** value) {
  const char* arg = argv[*i];
  const size_t n = strlen(name);
  if (strncmp(arg, name, n) != 0) return NOT_THIS;
  // A two-character name such as "-f" is short, so any argument that begins with it is that option
  // with its value glued on: "-ft.tpl" gives "t.tpl".
  const bool short_name = n == 2;
  if (arg[n] != '\0') {
    if (short_name) {
      *value = arg + n;
      return GIVEN;
    }
    // A long name followed by anything but '=' is another option: "--htmlx=p" is not --html, so it
    // falls through to "unknown option".
    if (arg[n] != '=') return NOT_THIS;
    *value = arg + n + 1;
    return GIVEN;
  }
  if (*i + 1 == argc) return MISSING;
  *value = argv[++*i];
  return GIVEN;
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
    // A lone "-" does not begin an option, so it becomes a name.
    if (!options || arg[0] != '-' || arg[1] == '\0') {
      a->defs.push_back(arg);
      continue;
    }
    // The options that take a value; `file` says the value names a file,
    // which cannot be empty.
    const struct {
      const char* name;
      const char* other_name;
      bool file;
    } valued[] = {
        {"-f", "--file", true},   {"--html", nullptr, true},
        {"--builds", nullptr, true}, {"--build", nullptr, false},
        {"--ignore", nullptr, false}, {"--format", nullptr, false},
    };
    const char* value = nullptr;
    const char* which = nullptr;
    for (const auto& o : valued) {
      // value_of may advance `i` past the value; `arg` still holds the option itself, so errors
      // below name the option, not its value.
      value_form form = value_of(argc, argv, &i, o.name, &value);
      if (form == NOT_THIS && o.other_name != nullptr)
        form = value_of(argc, argv, &i, o.other_name, &value);
      if (form == NOT_THIS) continue;
      // Only file values must be non-empty: "--build=" gives an empty spec, but "--file=" and
      // "--file ''" both fail.
      if (form == MISSING || (o.file && value[0] == '\0')) {
        return fail(a, o.file ? "option needs a file name" : "option needs a value",
                    arg, strlen(arg));
      }
      // Records the first name even when the other name matched, so "--file" is handled below as
      // "-f".
      which = o.name;
      break;
    }
    if (which == nullptr) {
      if (strcmp(arg, "--explain") == 0) {
        a->explain = 1;
      } else if (strcmp(arg, "--names") == 0) {
        a->names = 1;
      } else if (strcmp(arg, "--matrix") == 0) {
        a->matrix = 1;
      } else if (strcmp(arg, "--differ") == 0) {
        a->differ = 1;
      } else if (strcmp(arg, "--fix") == 0) {
        a->fix = 1;
      } else if (strcmp(arg, "--in-place") == 0) {
        // Its suffix is optional, so it comes only after '='.
        a->in_place = "";
      } else if (begins(arg, "--in-place=")) {
        // 11 is the length of "--in-place=", so this keeps only the suffix, which may be empty.
        a->in_place = arg + 11;
      } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
        a->help = 1;
      } else if (strcmp(arg, "--version") == 0) {
        a->version = 1;
      } else {
        return fail(a, "unknown option", arg, strlen(arg));
      }
    } else if (strcmp(which, "-f") == 0) {
      a->file = value;
    } else if (strcmp(which, "--html") == 0) {
      a->html = value;
    } else if (strcmp(which, "--builds") == 0) {
      a->builds.push_back(check_build_arg{true, value});
    } else if (strcmp(which, "--build") == 0) {
      a->builds.push_back(check_build_arg{false, value});
    } else if (strcmp(which, "--ignore") == 0) {
      const char* bad;
      size_t size;
      if (check_ids_parse(value, &a->ignored, &bad, &size) != 0)
        return fail(a, "unknown finding", bad, size);
    } else {
      // --format is the only valued option left, so no name test is needed here.
      if (strcmp(value, "text") == 0) {
        a->format = CHECK_FORMAT_TEXT;
      } else if (strcmp(value, "json") == 0) {
        a->format = CHECK_FORMAT_JSON;
      } else if (strcmp(value, "sarif") == 0) {
        a->format = CHECK_FORMAT_SARIF;
      } else {
        return fail(a, "unknown format (text, json or sarif)", value, strlen(value));
      }
    }
  }
  // These checks run after every argument is read, so the order of arguments does not matter; the
  // order of the checks decides which error is told.
  if (a->in_place != nullptr && !a->fix)
    return fail(a, "only --fix takes", "--in-place", 10);
  // With no file, or with "-", the template is read from standard input.
  if (a->in_place != nullptr &&
      (a->file == nullptr || strcmp(a->file, "-") == 0))
    return fail(a, "a template on standard input cannot be rewritten:",
                "--in-place", 10);
  // Names the first of --format, --explain, --names and --matrix that clashes; each number is the
  // length of the name chosen beside it and must change with it.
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
