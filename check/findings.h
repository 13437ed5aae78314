// The findings qondel-check reports, as data: a finding is a record (id,
// place, arguments, notes, maybe a fix) and builds no text.  Its words (the
// message template, the help, whether it is told per build) are in one
// table, check/messages.h, from which every output renders the same record:
// the messages on standard error (check/output.h), JSON, SARIF and the page.
//
// How a rule of check/rules.cc makes a record:
//
//   check_finding f = check_found(CHECK_DEAD_BRANCH, line, column, length);
//   f.args = {check_arg::bytes(p, n)};             // %0 of its message
//   f.notes = {check_note{els.line, els.column}};  // where its note points
//   emit(f);  // check_rules::emit: kept to the line's end, then to the sink
//
// A number argument that chooses a form of the message is one of the named
// forms in check/messages.h (check_arg::count(CHECK_BYTES_CTRL_Z)).  Where
// one rewrite of the line is right, the record also carries its fix: byte
// ranges of the line as read and what replaces each (check_fix_replace in
// check/fix.h).  A rule never writes words; the message of its id says
// them.
#ifndef QONDEL_CHECK_FINDINGS_H_
#define QONDEL_CHECK_FINDINGS_H_

#include <stddef.h>

#include <string>
#include <vector>

enum check_id {
  CHECK_OPEN_BLOCK,
  CHECK_STRAY_DIRECTIVE,
  CHECK_UNKNOWN_CONDITION,
  CHECK_KEYWORD_CASE,
  CHECK_EXTRA_TEXT,
  CHECK_UNKNOWN_EL,
  CHECK_DEAD_BRANCH,
  CHECK_NAME_TOO_LONG,
  CHECK_WORD_TOO_LONG,
  CHECK_EMPTY_CONDITION,
  CHECK_LONG_LINE,
  CHECK_TEXT_BYTES,
  CHECK_DEPTH_LIMIT,
  CHECK_TOO_MANY_NAMES,
  CHECK_ARG_TOO_LONG,
  CHECK_UNUSED_NAME,
  CHECK_MAKE_EXPRESSION,
  CHECK_PATTERN_ESCAPE,
  CHECK_INDENTED_DIRECTIVE,
  CHECK_BYTE_ORDER_MARK,
  CHECK_MISSPELT_KEYWORD,
  CHECK_UNCONDITIONAL_DIRECTIVE,
  CHECK_CONTINUED_LINE,
  CHECK_NEGATED_NAME,
  CHECK_NO_MATCH,
  CHECK_UNSET_VARIABLE,
  CHECK_NO_BUILD_WRITES,
  CHECK_ID_COUNT
};

/// The id as users write it ("open-block").
const char* check_id_name(check_id id);

/// The finding whose id is the `size` bytes at `text`, or CHECK_ID_COUNT
/// when there is none.
check_id check_id_find(const char* text, size_t size);

/// A set of findings, one bit each.
typedef unsigned long check_id_set;

inline check_id_set check_id_bit(check_id id) { return 1ul << id; }

/// Adds the ids of a comma-separated list to `set`; empty items are
/// skipped.  Returns 0, or -1 when an item is not an id (then `*bad` and
/// `*bad_size` show the item).
int check_ids_parse(const char* list, check_id_set* set, const char** bad,
                    size_t* bad_size);

/// One argument of a finding: template bytes (a name, a word, a line), a
/// list of them, or a number.  A number also chooses among the forms of a
/// "%select{...|...}N" in the template.  How it is shown (quoted, cut) is
/// the template's business.
struct check_arg {
  enum kind_t { TEXT, LIST, NUMBER };
  kind_t kind = NUMBER;
  std::string text;               ///< TEXT
  std::vector<std::string> list;  ///< LIST
  unsigned long number = 0;       ///< NUMBER

  static check_arg bytes(const char* p, size_t size) {
    check_arg a;
    a.kind = TEXT;
    a.text.assign(p, size);
    return a;
  }
  static check_arg bytes(const std::string& s) {
    return bytes(s.data(), s.size());
  }
  static check_arg words(std::vector<std::string> list) {
    check_arg a;
    a.kind = LIST;
    a.list = std::move(list);
    return a;
  }
  static check_arg count(unsigned long n) {
    check_arg a;
    a.number = n;
    return a;
  }
};

/// One replacement: `from` (bytes of the line as read, from byte `start`
/// counted from 0) becomes `to`.  An empty `from` inserts.
struct check_edit {
  size_t start;
  std::string from;
  std::string to;
};

/// A rewrite of one line of the template: edits that neither overlap nor
/// touch the line end, in the order of their starts.  `line` 0: no fix.
struct check_fix {
  unsigned long line = 0;
  std::string text;  ///< the line as read, without its line end
  std::vector<check_edit> edits;
  /// Where the rewrite makes the line close or continue a block (an
  /// '!endif', '!else', '!el...') whose opening line qondel reads only once
  /// that line too is fixed: the opening line, whose fix this one needs;
  /// 0 for none.
  unsigned long opener = 0;
  /// With `opener`: the rewrite makes the line its block's '!endif', so
  /// the opener's fix needs this one too (without it the block is left
  /// open).
  bool closes = false;
};

/// Another place a finding involves: a line of the template.  Its words
/// are the note template of the finding's id, with the finding's args.
struct check_note {
  unsigned long line;
  unsigned long column;  ///< counted from 1
  std::string text = std::string();  ///< its words, when not the template's
};

/// One finding.  Line 0 means the command line (no column then).
struct check_finding {
  const char* file = nullptr;   ///< names the template
  /// The builds it holds in, as it is told among several builds: "build 2:
  /// SPEC", "builds 1, 3"; empty when it holds in every build or there is
  /// only one (check/told.h).
  std::string build;
  /// The builds it holds in, from 1, when told among several builds and it
  /// holds in more than one but not in all of them; otherwise empty.
  std::vector<int> builds;
  check_id id = CHECK_ID_COUNT;
  unsigned long line = 0;    ///< counted from 1; 0 for the command line
  unsigned long column = 0;  ///< of the first byte it is about, counted from 1
  unsigned long length = 0;  ///< bytes it is about from there (0: a point)
  std::vector<check_arg> args;
  std::vector<check_note> notes;
  check_fix fix;             ///< fix.line 0: none offered
};

/// A finding of `id` at a line and column, about `length` bytes.
inline check_finding check_found(check_id id, unsigned long line,
                                 unsigned long column, unsigned long length) {
  check_finding f;
  f.id = id;
  f.line = line;
  f.column = column;
  f.length = length;
  return f;
}

/// Where findings go, one call each, in the order they are found: the
/// session, the language server, the tests and the text output all take
/// findings through it.
class check_sink {
 public:
  virtual ~check_sink() = default;
  virtual void take(const check_finding& finding) = 0;
};

#endif  // QONDEL_CHECK_FINDINGS_H_
