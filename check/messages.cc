/*
 * Turns a finding record into the text of its message and notes. kWords holds one row of templates
 * per check_id, and renderer expands their % marks against the finding's arguments. Each public
 * call looks up the row by id and passes its message or note template to render. render first
 * quotes the fixed line when the finding's fix has a nonzero line, then walks the template once,
 * recursing into %fix and %select bodies. A note that carries text of its own is passed through as
 * it stands instead of rendered. The table is indexed directly by id, so its rows must stay in
 * check_id order.
 */
#include "check/messages.h"

#include <string.h>

#include "check/escape.h"
#include "check/fix.h"

namespace {

// In the order of check_id; a test holds the manual page's table of
// findings against this one.
const check_words kWords[CHECK_ID_COUNT] = {
    {"open-block",
     "this block is still open at the end of the input: its '!endif' is "
     "missing (qondel closes nothing and says nothing)",
     nullptr,
     "A block is still open at the end of the template",
     "An !if... directive has no !endif: qondel closes nothing at the end of "
     "the input, and says nothing.",
     true},
    {"stray-directive",
     "%0 with no open block: qondel writes it unchanged",
     "this '!if' was written unchanged and opened no block: the '!endif' "
     "meant for it is left over",
     "An !endif, !else or !el... with no open block",
     "The directive ends or continues no block: qondel writes the line "
     "unchanged into the makefile.",
     true},
    {"unknown-condition",
     "qondel knows no condition word %0: where it reads this line it writes "
     "it unchanged and %select{opens no block|selects nothing}1"
     "%fix{ (no blank may stand before the condition word: write %F)}",
     nullptr,
     "An !if or !elif whose condition word qondel does not know",
     "Where qondel reads the line it writes it unchanged: an !if opens no "
     "block, an !elif selects nothing.",
     false},
    {"keyword-case",
     "keywords are lower case: qondel %select{takes %l0 for plain text|does "
     "not know %l0 and writes it in every build|reads %l0 as an unknown 'el' "
     "keyword|knows no condition in %l0}1%fix{; write %F}",
     nullptr,
     "A directive keyword not in lower case",
     "qondel reads only lower-case keywords: the line is plain text, written "
     "wherever the region is live.",
     false},
    {"extra-text",
     "%select{%1 is read as '!else': the condition %2 is ignored"
     "%fix{ (did you mean %F?)}|qondel reads this as %select{'!else'|"
     "'!endif'}3 and ignores %2 after it (a comment there starts with "
     "%4)%fix{; write %F}}0",
     nullptr,
     "Text after !else or !endif",
     "qondel ignores what follows !else and !endif; !elseif is an !else "
     "whose condition is ignored.",
     false},
    {"unknown-el",
     "%0 is neither '!else' nor '!elif': qondel ends a live branch with it "
     "but never selects one (where it could, the line is written unchanged)",
     nullptr,
     "An !el... keyword that is neither !else nor !elif",
     "qondel ends a live branch with it but never selects one.",
     false},
    {"dead-branch",
     "%0 comes after this block's '!else': it can never be chosen",
     "the block's '!else'",
     "A branch after the block's !else",
     "An !else or !elif after the block's !else can never be chosen.",
     true},
    {"name-too-long",
     "the name %0 is %1 bytes long, but qondel cuts defined names to %2 "
     "bytes: it never matches",
     nullptr,
     "A def name longer than qondel keeps",
     "qondel cuts the names it defines, so a longer name in a def list never "
     "matches.",
     false},
    {"word-too-long",
     "the %select{pattern|variable name}0 %1 is %2 bytes long, but qondel "
     "reads at most %3%select{: the condition is false unless an earlier "
     "pattern matched|: the test fails there unless an earlier pattern "
     "matched, so this negated condition holds|: the condition is false|: "
     "the test fails, so this negated condition always holds}4",
     nullptr,
     "A variable name or pattern longer than qondel reads",
     "qondel reads a $ condition's words into a small buffer: a longer one "
     "makes the condition false.",
     false},
    {"empty-condition",
     "%0 lists no name: it %select{never|always}1 holds",
     nullptr,
     "A def list with no name",
     "!ifdef with no name never holds; !ifndef with no name always holds.",
     false},
    {"long-line",
     "this line does not fit in one piece of %0 bytes (its line end "
     "included): qondel reads the bytes from byte %1 on by themselves"
     "%select{, and they start with %2 and are read as a directive|: the "
     "directive is read from the first %0 bytes, and the rest is written as "
     "text|: the directive is read from the first %0 bytes, so %select{the "
     "%select{name|pattern}4 %5 after them is|the %select{names|patterns}4 "
     "%5 after them are}6 never tested%select{| (and the rest is written as "
     "text)}7}3",
     nullptr,
     "A line longer than qondel reads at once",
     "qondel reads a longer line in pieces and decides each piece by itself: "
     "the names or patterns of a directive after the cut are never tested.",
     false},
    {"text-bytes",
     "%select{a CR that ends no line: qondel drops it, so the text on both "
     "sides of it is one line|a CR that ends no line: qondel drops it, so the "
     "text on both sides of it is one line; this input has no LF at all, so "
     "to qondel all of it is one line|a Ctrl-Z ends the input here: qondel "
     "ignores everything after it|a NUL byte: qondel writes the line but "
     "decides it by the bytes before the NUL|a NUL byte: qondel decides the "
     "line by the bytes before it (here it drops the line)}0",
     nullptr,
     "Bytes the text conventions change",
     "A CR that ends no line is dropped, a NUL hides the rest of its line "
     "from the decision, and a Ctrl-Z ends the input.",
     false},
    {"depth-limit",
     "this would open block %0, more than qondel counts: qondel writes the "
     "line unchanged and opens no block, so its '!endif' closes the "
     "enclosing block%select{|; the same holds for all %1 such directives}2"
     "%select{|, and the '!endif' line left over finds no block and is "
     "written unchanged|, and the %3 '!endif' lines they leave over find no "
     "block and are written unchanged}4",
     nullptr,
     "A block deeper than qondel counts",
     "A directive that would open one block more than qondel counts is "
     "written unchanged and opens nothing, so its !endif closes the "
     "enclosing block.",
     true},
    {"too-many-names",
     "more than ten names: qondel ignores %0",
     nullptr,
     "More names on the command line than qondel keeps",
     "qondel keeps as many names as its table holds and ignores the rest.",
     true},
    {"arg-too-long",
     "the name %0 is %1 bytes long: qondel cuts it to %2",
     nullptr,
     "A command-line name longer than qondel keeps",
     "qondel cuts the name: it matches only the shorter name.",
     true},
    {"unused-name",
     "the name %0 is in no def list of the template%select{|; did you mean "
     "%2?|; if it is the end of the value of %2 before it, write that value "
     "in double quotes: %w3}1",
     nullptr,
     "A command-line name that no def list tests",
     "The name is defined but no def list of the template contains it: "
     "possibly misspelt, in another case or written as a compiler option "
     "(-DDEBUG, /DEBUG).",
     true},
    {"make-expression",
     "%select{a make tool's expression, and keywords are lower case: qondel "
     "%select{takes %l1 for plain text|does not know %l1 and writes it in "
     "every build|reads %l1 as an unknown 'el' keyword|knows no condition in "
     "%l1}2|%l1 is written in a make tool's expression syntax, which qondel "
     "does not read: %select{where qondel reads this line, it writes it "
     "unchanged and opens no block|where qondel reads this line, it writes "
     "it unchanged and selects nothing|qondel takes no word for names|qondel "
     "takes %3 for a name|qondel takes %3 for names and holds when any of "
     "them is defined|qondel takes %3 for names and holds when none of them "
     "is defined|qondel tests the variable %3}2}0"
     "%fix{; write %F%select{| (qondel takes %4 from the environment)}5}"
     "%select{|; write two nested blocks, %w6 and inside it %w7}8",
     nullptr,
     "A condition written in a make tool's expression syntax",
     "defined(...), $(...), quotes, ==, !=, &&, ||, parentheses and commas "
     "mean nothing to qondel: the condition does not test what it seems to.",
     false},
    {"pattern-escape",
     "in a pattern '\\' takes the next byte literally and is itself dropped: "
     "%0 means %1%select{|, with %2 a literal byte}3"
     "%fix{; to match a '\\'%select{|, and let %2 be a wildcard}3, "
     "write %F}",
     nullptr,
     "A backslash in a $ pattern before an ordinary byte",
     "qondel drops a backslash that does not stand before *, ? or another "
     "backslash, so the pattern does not match what it seems to; in a "
     "pattern with such a backslash (a DOS path), \\* and \\? are a literal "
     "star and question mark.",
     false},
    {"indented-directive",
     "a directive must begin its line: qondel takes %l0 for plain text and "
     "writes it wherever it stands in a live region%fix{; write %F}",
     nullptr,
     "A directive after blanks at the start of a line",
     "qondel reads directives only in the first column: an indented one is "
     "plain text, written wherever the region is live.",
     false},
    {"byte-order-mark",
     "the input begins with a UTF-8 byte-order mark: qondel writes it as "
     "text, and the first line is never a directive%select{|, so %l1 is "
     "plain text}0",
     nullptr,
     "A UTF-8 byte-order mark at the start of the template",
     "qondel writes the mark as text, and the first line is never a "
     "directive.",
     false},
    {"misspelt-keyword",
     "qondel knows no keyword %0 and writes the line in every build"
     "%fix{; did you mean %F?}",
     nullptr,
     "A keyword qondel does not know, close to one it does",
     "qondel writes a line with an unknown keyword unchanged in every build.",
     false},
    {"unconditional-directive",
     "qondel does not know %0 and writes it in every build, whichever branch "
     "of this block it stands in",
     "the block opens here",
     "A directive qondel does not know inside a block",
     "qondel writes a directive it does not know in every build, whichever "
     "branch it stands in.",
     false},
    {"continued-line",
     "this written line ends in '\\', so make joins the next line to it, "
     "but the next line, %l0, is a directive that qondel consumes: make "
     "joins whatever line qondel writes next",
     "qondel consumes this directive: make never sees it",
     "A written line ending in \\ just before a directive",
     "make joins a line that ends in a backslash to the next line it reads; "
     "when the next line of the template is a directive, qondel consumes it "
     "and make joins the next line qondel writes instead.",
     true},
    {"negated-name",
     "qondel takes %0 for a name, '!' and all, which no build defines: a "
     "def list cannot negate a name%select{%fix{; to test that %1 is not "
     "defined, write %F}|; a list holds when any of its names is defined "
     "(with 'n', when none is), so testing that %1 is not defined takes a "
     "block of its own}2",
     nullptr,
     "A def name written with '!' before it",
     "qondel reads the '!' as a byte of the name, so !ifdef !DEBUG tests a "
     "name '!DEBUG' that is never defined; !ifndef DEBUG says what is "
     "meant.",
     false},
    {"no-match",
     "no pattern here matches the value of %0 in any build given "
     "(%select{it is %2|they are %2}5), but %1 would match but for "
     "%select{case|the "
     "quotes around it|the quotes in the value|the %6 glued to it, which "
     "belongs to the pattern|the blanks that end the value}3%select{| and "
     "case}4%fix{: did you mean %F?}",
     nullptr,
     "A $ condition that no build matches, but nearly",
     "A pattern matches the whole value, case-sensitively: quotes and a "
     "comment character glued to a pattern belong to it, and blanks at the "
     "end of a value belong to the value.",
     false},
    {"unset-variable",
     "none of the %2 builds given sets the variable %0, but they set %1: did "
     "you mean %1?",
     nullptr,
     "A tested variable that no build sets, near one that is set",
     "Variable names are exact and case-sensitive: a $ condition on a "
     "variable that no build sets never finds it set.",
     false},
    {"no-build-writes",
     "none of the %2 builds given writes %select{the line|the %1 lines}3 of "
     "this branch",
     "with what every build given shares, 'qondel-reduce %t4%p' removes it",
     "A branch whose text no build writes",
     "With several builds: no build given makes qondel write the text of "
     "this branch, so a build is missing or the branch is no longer needed.",
     false},
};

// Where the '}' that closes the '{' before `p` stands (or `end`).
const char* closing(const char* p, const char* end) {
  // The caller has already stepped past the opening '{', so the count starts at 1, and nested
  // braces raise and lower it. Example: scanning "a{b}c}" finds depth 2 at the inner '{', 1 after
  // its '}', and 0 at the last '}', which is returned. Without a match the result is `end`.
  int depth = 1;
  for (; p < end; ++p) {
    if (*p == '{') ++depth;
    if (*p == '}' && --depth == 0) return p;
  }
  return end;
}

// Holds the finding by reference, so it must not outlive the finding. An empty `fixed` means there
// is no fix: %fix bodies are dropped and %F adds nothing.
struct renderer {
  const check_finding& f;
  std::string fixed;  // quoted, when the finding offers a fix

  // An index past the finding's arguments writes nothing. `max` bounds the quoting of TEXT and of
  // each LIST item; a NUMBER is written in decimal and ignores it.
  void arg(std::string* to, size_t i, size_t max) const {
    if (i >= f.args.size()) return;
    const check_arg& a = f.args[i];
    switch (a.kind) {
      case check_arg::NUMBER:
        check_decimal(to, a.number);
        break;
      case check_arg::TEXT:
        check_quote_to(to, a.text.data(), a.text.size(), max);
        break;
      case check_arg::LIST:
        for (size_t k = 0; k < a.list.size(); ++k) {
          if (k != 0) to->append(", ");
          check_quote_to(to, a.list[k].data(), a.list[k].size(), max);
        }
        break;
    }
  }

  // A missing argument reads as 0, so a %select with no argument behind it takes its first form.
  unsigned long number(char digit) const {
    const size_t i = static_cast<size_t>(digit - '0');
    return i < f.args.size() ? f.args[i].number : 0;
  }

  // Copies plain text and expands each mark in [p, end); the caller sets `fixed` beforehand, and
  // %fix and %select recurse into their bodies.
  void render(std::string* to, const char* p, const char* end) const {
    while (p < end) {
      // The search starts at p + 1 so the loop always advances. A '%' that is the last byte is
      // copied as plain text.
      if (*p != '%' || p + 1 == end) {
        // Words up to the next '%' go out in one append.
        const void* mark = memchr(p + 1, '%', static_cast<size_t>(end - p - 1));
        const char* stop = mark != nullptr ? static_cast<const char*>(mark) : end;
        to->append(p, static_cast<size_t>(stop - p));
        p = stop;
        continue;
      }
      const char* q = p + 1;
      // A single digit names argument 0 to 9, quoted with the default cut.
      if (*q >= '0' && *q <= '9') {
        arg(to, static_cast<size_t>(*q - '0'), CHECK_QUOTE_MAX);
        p = q + 1;
      } else if ((*q == 'l' || *q == 'w') && q + 1 < end) {
        arg(to, static_cast<size_t>(q[1] - '0'),
            *q == 'l' ? CHECK_QUOTE_LINE : CHECK_QUOTE_WHOLE);
        p = q + 2;
      } else if (*q == 't' && q + 1 < end) {
        // Bytes that are already a command's words, shown as they stand.
        const size_t i = static_cast<size_t>(q[1] - '0');
        // Appended raw, unquoted, because these bytes are already a command's words.
        if (i < f.args.size()) to->append(f.args[i].text);
        p = q + 2;
      } else if (*q == 'p') {
        // The template as a command names it: standard input is not named.
        if (f.file != nullptr && strcmp(f.file, "<stdin>") != 0) {
          to->push_back(' ');
          to->append(f.file);
        }
        p = q + 1;
      } else if (*q == 'F') {
        to->append(fixed);
        p = q + 1;
      } else if (strncmp(q, "fix{", 4) == 0) {
        const char* body = q + 4;
        const char* close = closing(body, end);
        // The body is rendered by this same renderer, so marks inside it expand too; with no fix
        // it is skipped entirely and rendering resumes after its '}'.
        if (!fixed.empty()) render(to, body, close);
        p = close + 1;
      } else if (strncmp(q, "select{", 7) == 0) {
        const char* body = q + 7;
        const char* close = closing(body, end);
        // The chosen form: the text between the bars at this level.
        unsigned long want = close + 1 < end ? number(close[1]) : 0;
        const char* form = body;
        int depth = 0;
        for (const char* r = body; r < close; ++r) {
          if (*r == '{') ++depth;
          if (*r == '}') --depth;
          // Only bars at depth 0 split forms, so the bars of a nested %select stay inside the form
          // that holds them.
          if (*r == '|' && depth == 0) {
            if (want == 0) {
              render(to, form, r);
              // A null `form` records that a form was already rendered, so the call after the loop
              // adds nothing.
              form = nullptr;
              break;
            }
            --want;
            form = r + 1;
          }
        }
        // If `want` is larger than the number of forms, nothing is rendered.
        if (form != nullptr && want == 0) render(to, form, close);
        // Skips the '}' and the digit that chose the form.
        p = close + 2;
      } else {
        // Any other byte after '%' is written as itself.
        to->push_back(*q);  // "%%"
        p = q + 1;
      }
    }
  }
};

void render(std::string* out, const check_finding& f, const char* text) {
  renderer r{f, std::string()};
  // The fixed line is computed and quoted whole once per message, before rendering, because %F and
  // %fix both depend on it. A zero fix line means no fix is offered.
  if (f.fix.line != 0) r.fixed = check_quote(check_fixed_line(f), CHECK_QUOTE_WHOLE);
  // A null template, as in a row with no note, renders nothing.
  if (text != nullptr) r.render(out, text, text + strlen(text));
}

}  // namespace

// Indexes the table directly with no range check, so `id` must be below CHECK_ID_COUNT.
const check_words& check_words_of(check_id id) { return kWords[id]; }

const char* check_id_name(check_id id) { return kWords[id].name; }

std::string check_message(const check_finding& finding) {
  std::string text;
  check_message_to(&text, finding);
  return text;
}

void check_message_to(std::string* to, const check_finding& finding) {
  render(to, finding, kWords[finding.id].message);
}

std::string check_note_text(const check_finding& finding, size_t i) {
  std::string text;
  check_note_text_to(&text, finding, i);
  return text;
}

void check_note_text_to(std::string* to, const check_finding& finding, size_t i) {
  // A note of the checker's own (why no fix is offered) says its words.
  if (i < finding.notes.size() && !finding.notes[i].text.empty()) {
    to->append(finding.notes[i].text);
    return;
  }
  render(to, finding, kWords[finding.id].note);
}

std::string check_fixed_line(const check_finding& finding) {
  // check_fix_applied runs only when the fix names a line.
  if (finding.fix.line == 0) return std::string();
  return check_fix_applied(finding.fix);
}
