// qondel-check: tells a template's author what qondel will make of the
// template, and where the author probably meant something else.

#include <string.h>

#include <string>

#include "check/args.h"
#include "check/builds.h"
#include "check/checker.h"
#include "check/lint.h"
#include "check/lsp/lsp.h"
#include "check/output.h"
#include "check/session.h"
#include "check/messages.h"
#include "platform/platform.h"

namespace {

// Columns of a line of the help.
const size_t kHelpWidth = 72;

// Printed first by --help, before kHelp; put_text turns each LF here into the system's line end.
const char kUsage[] =
    "Usage: qondel-check [OPTION]... [DEF]... [-- DEF...] < TEMPLATE\n"
    "  or:  qondel-check [OPTION]... -f TEMPLATE [DEF]... [-- DEF...]\n";

// Ends with no line end after the label, so main can put the findings' ids on that same line,
// counting columns from the label's length.
const char kHelp[] =
    "Reads a makefile template exactly as qondel does with the same names\n"
    "and environment, and reports what qondel will do where the author\n"
    "probably meant something else.\n"
    "\n"
    "  -f FILE, --file=FILE  read the template from FILE\n"
    "  --explain             list every piece of the template: its line,\n"
    "                        '+' written, '-' dropped or '=' consumed, and\n"
    "                        its bytes\n"
    "  --names               list the names and variables the template tests,\n"
    "                        and whether this command line and environment\n"
    "                        define them\n"
    "  --ignore=ID[,ID]...   do not report these findings\n"
    "  --build=SPEC          check this build (repeatable): blank-separated\n"
    "                        words, VAR=VALUE sets a variable, -VAR removes\n"
    "                        one, any other word is a name to define\n"
    "  --builds=FILE         check the builds listed in FILE, one SPEC a line\n"
    "  --matrix              list every piece with one mark per build\n"
    "  --differ              with --matrix: only the rows that differ\n"
    "  --html=FILE           write a page that shows every build to FILE\n"
    "  --format=FORMAT       text (messages, the default), json or sarif (one\n"
    "                        report on standard output)\n"
    "  --fix                 write the template with every fix the findings\n"
    "                        offer applied to standard output\n"
    "  --in-place[=SUFFIX]   with -f FILE --fix: rewrite FILE instead, when\n"
    "                        it changes, keeping the old one as FILE with\n"
    "                        SUFFIX appended (=.bak: FILE.bak)\n"
    "  --lsp                 serve the Language Server Protocol on standard\n"
    "                        input and output (alone)\n"
    "  -h, --help            show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Options may stand anywhere before '--'; a name that begins with '-'\n"
    "comes after '--'.  An option's value follows '=' or is the next\n"
    "argument (--html page.html, -f t.tpl, -ft.tpl).  In a SPEC, double\n"
    "quotes keep blanks in a word: --build='P=\"C:\\Program Files\"'.\n"
    "\n"
    "Findings (IDs):";

// After the findings' ids.
const char kHelpEnd[] =
    "\n"
    "\n"
    "Messages: FILE:LINE:COLUMN: warning: TEXT [ID] on standard error, each\n"
    "maybe followed by FILE:LINE:COLUMN: note: TEXT lines.\n"
    "Exit status: 0 nothing reported, 1 findings reported, 2 usage error,\n"
    "or a read or write failed (qondel-check: FILE: REASON).\n";

// Both streams are opened at the top of main, on standard output and standard error with the
// platform's line end. Every helper in this file writes through them, so none may run before main
// opens them.
check_out out;
check_out err;

// Writes `text` with each LF as the system's line end.
void put_text(check_out* o, const char* text) {
  // Writes each stretch before an LF, then a line end. Example: "a\nb" writes "a", a line end,
  // then "b". Bytes after the last LF go out with no line end, which keeps kHelp's closing label
  // open.
  for (const char* lf; (lf = strchr(text, '\n')) != nullptr; text = lf + 1) {
    check_out_bytes(o, text, static_cast<size_t>(lf - text));
    check_out_eol(o);
  }
  check_out_str(o, text);
}

// Callback for plat_read_file: `ctx` is the std::string being filled, and each chunk is appended
// in the order it arrives.
void append_bytes(void* ctx, const unsigned char* bytes, size_t size) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(bytes),
                                         size);
}

// Reads the file at `path` whole.  Returns 0, or -1 with why in `*why`.
int read_file(const char* path, std::string* text, const char** why) {
  // Appends to `*text` and never clears it, so callers pass an empty string; on failure the reason
  // comes from plat_error_text.
  if (plat_read_file(path, append_bytes, text) == 0) return 0;
  *why = plat_error_text();
  return -1;
}

// The line after every usage error's own.
const char kTryHelp[] = "Try 'qondel-check --help'.\n";

// Tells `text` and ends with status 2; a usage error (`usage`), one of the
// command line, is followed by kTryHelp, as in qondel-reduce.
[[noreturn]] void fail(const std::string& text, bool usage = false) {
  // The message is "qondel-check: TEXT" and a line end. It is flushed here because nothing after
  // plat_exit runs.
  check_out_str(&err, "qondel-check: ");
  check_out_bytes(&err, text.data(), text.size());
  check_out_eol(&err);
  if (usage) put_text(&err, kTryHelp);
  check_out_flush(&err);
  plat_exit(CHECK_STATUS_FAILED);
}

// The builds the options name, in their order.
std::vector<check_build> builds_of(const check_args& args) {
  // Each --build is parsed as one SPEC, and each --builds FILE is read and parsed as a list. The
  // first error ends the run with status CHECK_STATUS_FAILED, so a returned vector always holds
  // every build the options name, in order.
  std::vector<check_build> builds;
  for (const check_build_arg& b : args.builds) {
    const char* error;
    std::string bad;
    std::string where;
    if (!b.list) {
      check_build build;
      if (check_build_parse(b.text, strlen(b.text), &build, &error, &bad) == 0) {
        builds.push_back(build);
        continue;
      }
      where = "--build: ";
    } else {
      std::string text;
      // An unreadable list file is reported as "FILE: REASON" with no kTryHelp line, like other
      // read failures.
      if (read_file(b.text, &text, &error) != 0) fail(std::string(b.text) + ": " + error);
      std::vector<check_build> listed;
      unsigned long line;
      if (check_builds_parse(text, &listed, &line, &error, &bad) == 0) {
        builds.insert(builds.end(), listed.begin(), listed.end());
        continue;
      }
      where = b.text;
      where += ':';
      where += std::to_string(line);
      where += ": ";
    }
    // Reached only when parsing failed, since each success continues the loop. A bad --build is a
    // command-line error and gets kTryHelp. A bad line in a list file is reported as FILE:LINE
    // with no kTryHelp.
    fail(where + check_quote(bad) + ": " + error, !b.list);
  }
  return builds;
}

// With `what` set, the message is that word, a blank and the quoted argument. With `what` null, it
// tells that no template was given. Either way kTryHelp follows and the status is
// CHECK_STATUS_FAILED.
[[noreturn]] void usage_error(const char* what, const char* arg, size_t size) {
  check_out_str(&err, "qondel-check: ");
  if (what != nullptr) {
    check_out_str(&err, what);
    check_out_str(&err, " ");
    check_out_quoted(&err, arg, size);
    check_out_eol(&err);
  } else {
    put_text(&err, "give the template with -f FILE or on standard input\n");
  }
  put_text(&err, kTryHelp);
  check_out_flush(&err);
  plat_exit(CHECK_STATUS_FAILED);
}

}  // namespace

// Parses the options, answers --help or --version at once, or else fills a session config and
// hands the template to check_session. The exit status is whatever check_session returns, unless a
// write to standard error fails.
int main(int argc, char** argv) {
  plat_start();
  check_out_open(&out, plat_write, plat_error_text, nullptr, PLAT_STDOUT,
                 plat_line_end());
  check_out_open(&err, plat_write, plat_error_text, nullptr, PLAT_STDERR,
                 plat_line_end());

  // --lsp is taken only as the sole argument, and serves its own exit status; alongside anything
  // else it goes through check_parse_args like any option.
  if (argc == 2 && strcmp(argv[1], "--lsp") == 0)
    return check_lsp_main(QONDEL_VERSION);
  check_args args;
  if (check_parse_args(argc, argv, &args) != 0)
    usage_error(args.error, args.error_arg, args.error_arg_size);
  // When both are given, --help is shown and --version is not.
  if (args.help || args.version) {
    if (args.help) {
      put_text(&out, kUsage);
      put_text(&out, kHelp);
      // The ids from the findings' table, as many to a line as fit.
      size_t column = strlen("Findings (IDs):");
      // The label leaves the column at 15. A name goes on the current line after a blank only if
      // column + 1 + its length stays within 72; otherwise a line end comes first and the name
      // starts at column 0 with no blank. Example: at column 68, a 10-byte name needs 79, so it
      // starts a new line and the column becomes 10.
      for (int id = 0; id < CHECK_ID_COUNT; ++id) {
        const char* name = check_id_name(static_cast<check_id>(id));
        if (column + 1 + strlen(name) > kHelpWidth) {
          check_out_eol(&out);
          column = 0;
        } else {
          check_out_str(&out, " ");
          ++column;
        }
        check_out_str(&out, name);
        column += strlen(name);
      }
      put_text(&out, kHelpEnd);
    } else {
      put_text(&out, "qondel-check " QONDEL_VERSION "\n");
    }
    // A failed write of the help or version text ends with CHECK_STATUS_FAILED instead of a clean
    // exit.
    if (check_out_flush_or_tell(&out, &err) != 0) {
      check_out_flush(&err);
      return CHECK_STATUS_FAILED;
    }
    return CHECK_STATUS_CLEAN;
  }

  check_session_config session;
  // Builds are parsed before the template is opened, so a bad --build or --builds ends the run
  // before anything is read.
  session.builds = builds_of(args);
  check_config& config = session.run;
  config.file_name = "<stdin>";
  // "-f -" means standard input, just like no -f at all.
  if (args.file != nullptr && strcmp(args.file, "-") != 0) {
    // A template the user may not write is not rewritten, nor backed up:
    // refused before anything is read or written.
    if ((args.in_place != nullptr &&
         plat_may_write(args.file, PLAT_IN_PLACE) != 0) ||
        plat_open_input(args.file) != 0) {
      // Reported as "qondel-check: FILE: REASON" with no kTryHelp line, since this is not a usage
      // error.
      check_out_str(&err, "qondel-check: ");
      check_out_str(&err, args.file);
      check_out_str(&err, ": ");
      check_out_str(&err, plat_error_text());
      check_out_eol(&err);
      check_out_flush(&err);
      return CHECK_STATUS_FAILED;
    }
    config.file_name = args.file;
  } else if (args.file == nullptr && plat_stdin_is_device()) {
    // A template is never typed in: the redirection was forgotten.
    usage_error(nullptr, nullptr, 0);
  }
  config.explain = args.explain;
  config.names = args.names;
  config.ignored = args.ignored;
  // Points into args.defs, which lives until main returns and so outlasts the session run.
  config.defs = args.defs.data();
  config.def_count = static_cast<int>(args.defs.size());
  session.matrix = args.matrix;
  session.differ = args.differ;
  session.html = args.html;
  session.format = static_cast<check_format>(args.format);
  session.version = QONDEL_VERSION;
  session.fix = args.fix;
  session.in_place = args.in_place;
  // No path is passed here: the source reads through plat_read whether the template came by -f or
  // on standard input.
  check_raw_source source(plat_read, plat_error_text, nullptr);
  int status = check_session(session, &source, &out, &err);
  // Messages that could not be written are findings lost: a failure.
  if (check_out_flush(&err) != 0) status = CHECK_STATUS_FAILED;
  return status;
}
