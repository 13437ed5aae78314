#include "check/checker.h"

#include <assert.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "check/lint.h"
#include "check/raw_watch.h"
#include "cond/cond.h"
#include "cond/reader.h"
#include "platform/platform.h"
#include "text/filter_runs.h"

namespace {

// Input storage: a read of 64 KiB and a whole piece carried over.
const size_t kInStorage = 64 * 1024 + 2 * LINE_SIZE;
// Bytes of a variable's value shown by --names; the rest is cut.
const size_t kValueMax = 200;
// Bytes of a template line quoted whole in a message.
const size_t kLineQuote = 60;
// Room for a rewrite: never cut.
const size_t kWhole = 4096;

// Bytes of `p` up to its LF or NUL.
size_t line_size(const char* p) {
  size_t n = 0;
  while (p[n] != '\0' && p[n] != '\n') ++n;
  return n;
}

// Bytes of a word at `p`: up to a byte of 0x20 or below.
size_t word_size(const char* p) {
  size_t n = 0;
  while (static_cast<unsigned char>(p[n]) > 0x20) ++n;
  return n;
}

// Does the line at `p` hold a byte a make tool's expression is written
// with?  Only such lines are read for one.
bool make_bytes(const char* p) {
  for (; *p != '\0' && *p != '\n'; ++p) {
    switch (*p) {
      case '(': case ')': case '"': case '\'': case ',': case '=': case '&':
      case '|': case '!':
        return true;
      default:
        break;
    }
  }
  return false;
}

const char* skip_blanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

std::string number(unsigned long n) { return std::to_string(n); }

struct place {
  unsigned long line;
  unsigned long column;
};

struct block {
  place opened;  // the directive that opened it
  place els;     // its else, or line 0
};

struct tested {
  unsigned long line;
  char kind;  // 'd' a def name, '$' a variable
  std::string name;
  int defined;  // 'd': the table entry that matched, or -1
};

class Checker {
 public:
  // `state` is the loop's, which decides each piece before the checker
  // sees it.
  Checker(const check_config& config, const cond_state& state, check_out* out,
          check_sink sink)
      : config_(config), out_(out), sink_(sink), state_(state), before_(state) {}

  void define_names();
  // A piece the loop decided by itself, with its outcome.
  void piece(const char* p, size_t size, cond_outcome o);
  // May the loop take runs of plain lines whole?  Not while each piece is
  // listed or marked, nor once the input showed a NUL, which only the
  // pieces are searched for.
  bool runs() const {
    return config_.marks.take == nullptr && !config_.explain && !watch_.any_nul;
  }
  // A run of whole plain lines the loop took at once, all written or all
  // dropped.
  void run(const unsigned char* text, size_t n, int written);
  void finish(bool complete);
  int reported() const { return reported_; }
  raw_watch watch_;

 private:
  bool wanted(check_id id) const {
    return (config_.ignored & check_id_bit(id)) == 0;
  }
  void emit(check_id id, place at, const std::string& text,
            std::vector<check_note> notes = {});
  place at(const char* p, const char* byte) const {
    return place{line_, line_offset_ + static_cast<unsigned long>(byte - p) + 1};
  }

  void row(const char* p, size_t size, char mark);
  void directive(const char* p, const cond_directive& d, const cond_state& before);
  void condition(const char* p, const cond_directive& d);
  void def_list(const char* p, const cond_condition& c, const cond_directive& d);
  void env_list(const char* p, const cond_condition& c);
  void keyword(const char* p, const cond_directive& d, const cond_state& before);
  void indented(const char* p);
  void blocks(const char* p, const cond_directive& d, cond_outcome o);
  void long_line(const char* p, int written);
  void end_line();
  void raw_events(unsigned long through);
  void note_name(char kind, const char* name, size_t size, int defined);
  void list_names();

  const check_config& config_;
  check_out* out_;
  check_sink sink_;
  const cond_state& state_;  // the loop's, after the piece it decided
  cond_state before_;        // the state the piece was decided in
  int reported_ = 0;
  unsigned long line_ = 1;
  unsigned long line_offset_ = 0;  // bytes of the line before this piece
  size_t piece_index_ = 0;         // of the current line
  int first_directive_ = 0;        // the line's first piece is a directive
  bool long_told_ = false;
  unsigned long nul_column_ = 0;   // the first NUL of the line, or 0
  int nul_written_ = 0;
  bool saw_lf_ = false;
  bool final_ = false;
  std::vector<block> blocks_;
  std::vector<place> unopened_;    // ifs written unchanged: no block
  unsigned long depth_count_ = 0;  // directives at the depth limit
  place depth_first_ = {0, 0};
  unsigned long depth_pending_ = 0;  // their endifs not yet met at level 0
  unsigned long depth_strays_ = 0;
  bool used_[COND_MAX_NAMES] = {};
  std::vector<tested> tested_;
  std::map<std::string, size_t> tested_index_;
};

// "; write 'LINE'" for a rewrite of a condition, saying where a "$"
// condition takes its value from.
std::string offer(const std::string& keyword, const check_make& m,
                  bool nested_ok) {
  std::string text;
  if (!m.rewrite.empty() && m.inner.empty()) {
    text = "; write " + check_quote(keyword + m.rewrite, kWhole);
    const size_t dollar = m.rewrite.find('$');
    if (dollar != std::string::npos && dollar <= 1) {
      const std::string rest = m.rewrite.substr(dollar + 1);
      text += " (qondel takes " + check_quote(rest.substr(0, rest.find(' '))) +
              " from the environment)";
    }
  } else if (!m.inner.empty() && nested_ok) {
    text = "; write two nested blocks, " +
           check_quote(keyword + m.rewrite, kWhole) + " and inside it " +
           check_quote(keyword + m.inner, kWhole);
  }
  return text;
}

void Checker::emit(check_id id, place where, const std::string& text,
                   std::vector<check_note> notes) {
  if (!wanted(id)) return;
  check_finding f;
  f.file = config_.file_name;
  f.build = config_.build;
  f.line = where.line;
  f.column = where.column;
  f.id = id;
  f.severity = "warning";
  f.text = text;
  f.notes = std::move(notes);
  sink_.take(sink_.ctx, f);
  ++reported_;
}

void Checker::define_names() {
  cond_names_clear();
  for (int i = 0; i < config_.def_count; ++i) {
    const char* name = config_.defs[i];
    const size_t size = strlen(name);
    // The very call qondel makes; its answer says whether the table was
    // already full.
    if (cond_define(name) == 0) {
      if (size > 0)
        emit(CHECK_TOO_MANY_NAMES, place{0, 0},
             "more than ten names: qondel ignores " + check_quote(name, size));
      continue;
    }
    if (size > static_cast<size_t>(COND_NAME_LEN))
      emit(CHECK_ARG_TOO_LONG, place{0, 0},
           "the name " + check_quote(name, size) + " is " + number(size) +
               " bytes long: qondel cuts it to " +
               check_quote(name, COND_NAME_LEN));
  }
}

void Checker::row(const char* p, size_t size, char mark) {
  check_out_number(out_, line_, 6);
  const char between[3] = {' ', mark, ' '};
  check_out_bytes(out_, between, sizeof between);
  check_out_bytes(out_, p, p[size - 1] == '\n' ? size - 1 : size);
  check_out_eol(out_);
}

void Checker::piece(const char* p, size_t size, cond_outcome o) {
  const cond_state before = before_;
  before_ = state_;
  const int written = o & COND_WRITTEN;
  const char mark = written ? '+' : cond_consumed(o) ? '=' : '-';
  if (config_.explain) row(p, size, mark);
  if (config_.marks.take != nullptr) {
    config_.marks.take(config_.marks.ctx, line_, p, size, mark, state_.depth);
  } else if (config_.marks.count != nullptr) {
    config_.marks.count(config_.marks.ctx, mark, 1);
  }
  const cond_directive d = cond_read_keyword(p, state_.prefix);
  if (piece_index_ == 0) {
    first_directive_ = d.keyword != COND_KW_TEXT;
    if (line_ == 1 && size >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
      std::string text =
          "the input begins with a UTF-8 byte-order mark: qondel writes it as "
          "text, and the first line is never a directive";
      if (p[3] == state_.prefix)
        text += ", so " + check_quote(p + 3, line_size(p + 3), kLineQuote) +
                " is plain text";
      emit(CHECK_BYTE_ORDER_MARK, place{1, 1}, text);
    }
    if (p[0] == state_.prefix) {
      directive(p, d, before);
    } else if (p[0] == ' ' || p[0] == '\t') {
      indented(p);
    }
  } else {
    long_line(p, written);
  }
  // Only a directive opens, closes or branches a block.
  if (d.keyword != COND_KW_TEXT) blocks(p, d, o);
  // Pieces are looked at for a NUL only once the raw input showed one.
  if (nul_column_ == 0 && watch_.any_nul) {
    const void* nul = memchr(p, '\0', size);
    if (nul != nullptr) {
      nul_column_ = at(p, static_cast<const char*>(nul)).column;
      nul_written_ = written;
    }
  }
  if (p[size - 1] != '\n') {
    ++piece_index_;
    line_offset_ += static_cast<unsigned long>(size);
  } else if (nul_column_ == 0 && watch_.events.empty() && piece_index_ == 0) {
    // The common line: nothing to tell at its end.
    saw_lf_ = true;
    ++line_;
  } else {
    saw_lf_ = true;
    end_line();
  }
}

// Where the first line from `p` (a line start) to `end` begins that holds
// nothing but blanks before the directive character: maybe an indented
// directive.  `end` when there is none.
const char* indented_start(const char* p, const char* end, char prefix) {
  for (const char* q = p;
       (q = static_cast<const char*>(memchr(q, prefix, static_cast<size_t>(end - q)))) != nullptr;
       ++q) {
    const char* r = q;
    while (r > p && (r[-1] == ' ' || r[-1] == '\t')) --r;
    if (r < q && (r == p || r[-1] == '\n')) return r;
  }
  return end;
}

void Checker::run(const unsigned char* text, size_t n, int written) {
  unsigned long plain = 0;  // lines that need nothing but counting
  const char* p = reinterpret_cast<const char*>(text);
  const char* const end = p + n;
  while (p < end) {
    if (piece_index_ == 0 && watch_.events.empty()) {
      // Up to a line that may be an indented directive, the lines are
      // only counted.
      const char* stop = indented_start(p, end, state_.prefix);
      const unsigned long lines =
          raw_count_lf(reinterpret_cast<const unsigned char*>(p),
                       static_cast<size_t>(stop - p));
      if (lines != 0) saw_lf_ = true;
      plain += lines;
      line_ += lines;
      p = stop;
      if (p == end) break;
    }
    // Every line of a run ends in LF.
    const char* lf = static_cast<const char*>(
        memchr(p, '\n', static_cast<size_t>(end - p)));
    const size_t size = static_cast<size_t>(lf + 1 - p);
    // (The first line, which may begin with a byte-order mark, is never in
    // a run: nothing is held before the first read.)
    if (piece_index_ != 0 ||
        ((p[0] == ' ' || p[0] == '\t') && *skip_blanks(p) == state_.prefix)) {
      // The rest of a long line or a maybe indented directive: looked at as
      // the loop hands a piece over, a CR LF end as a lone LF and a NUL
      // after it, with the filter's own decision.
      char one[LINE_SIZE];
      const size_t body = size >= 2 && p[size - 2] == '\r' ? size - 2 : size - 1;
      memcpy(one, p, body);
      one[body] = '\n';
      one[body + 1] = '\0';
      cond_state unchanged = state_;  // a plain line changes no state
      piece(one, body + 1, cond_decide(one, &unchanged));
    } else {
      // A plain line counted by itself: what the raw watch found ahead
      // is told as its line ends.
      ++plain;
      saw_lf_ = true;
      if (nul_column_ == 0 && watch_.events.empty()) {
        ++line_;
      } else {
        end_line();
      }
    }
    p = lf + 1;
  }
  if (plain != 0 && config_.marks.count != nullptr)
    config_.marks.count(config_.marks.ctx, written ? '+' : '-', plain);
}

void Checker::long_line(const char* p, int written) {
  if (long_told_) return;
  std::string text =
      "this line does not fit in one piece of " + number(PIECE_MAX) +
      " bytes (its line end included): qondel reads the bytes from byte " +
      number(line_offset_ + 1) + " on by themselves";
  if (cond_read_keyword(p, state_.prefix).keyword != COND_KW_TEXT) {
    text += ", and they start with " + check_quote(&state_.prefix, 1) +
            " and are read as a directive";
  } else if (first_directive_ && written) {
    text += ": the directive is read from the first " + number(PIECE_MAX) +
            " bytes, and the rest is written as text";
  } else {
    // The output is the same as if the line were read whole.
    return;
  }
  long_told_ = true;
  emit(CHECK_LONG_LINE, place{line_, line_offset_ + 1}, text);
}

void Checker::indented(const char* p) {
  const char* q = skip_blanks(p);
  if (*q != state_.prefix) return;
  const char* w = skip_blanks(q + 1);
  const size_t n = check_letters(w);
  if (n == 0) return;
  std::string low;
  for (size_t i = 0; i < n; ++i) low += check_lower(w[i]);
  const bool keyword = low.compare(0, 2, "if") == 0 ||
                       low.compare(0, 2, "el") == 0 ||
                       low.compare(0, 5, "endif") == 0;
  if (!keyword) return;
  emit(CHECK_INDENTED_DIRECTIVE, at(p, p),
       "a directive must begin its line: qondel takes " +
           check_quote(p, line_size(p), kLineQuote) +
           " for plain text and writes it wherever it stands in a live "
           "region; write " + check_quote(q, line_size(q), kWhole));
}

void Checker::directive(const char* p, const cond_directive& d,
                        const cond_state& before) {
  const bool misread =
      d.keyword == COND_KW_TEXT || d.keyword == COND_KW_UNKNOWN ||
      d.keyword == COND_KW_EL_OTHER ||
      ((d.keyword == COND_KW_IF || d.keyword == COND_KW_ELIF) &&
       cond_read_condition(d.after).word == COND_WORD_UNKNOWN);
  std::string lower;
  if (misread && check_keyword_case(d.word, &lower)) {
    const std::string quoted = check_quote(p, line_size(p), kLineQuote);
    // The line with its keyword in lower case: what the author meant.
    const size_t letters = check_letters(d.word);
    std::string fixed(p, d.word);
    fixed += lower;
    fixed.append(d.word + letters, line_size(d.word + letters));
    const cond_directive e = cond_read_keyword(fixed.c_str(), state_.prefix);
    const std::string what =
        d.keyword == COND_KW_TEXT ? "takes " + quoted + " for plain text"
        : d.keyword == COND_KW_UNKNOWN
            ? "does not know " + quoted + " and writes it in every build"
        : d.keyword == COND_KW_EL_OTHER
            ? "reads " + quoted + " as an unknown 'el' keyword"
            : "knows no condition in " + quoted;
    if (e.keyword == COND_KW_IF || e.keyword == COND_KW_ELIF) {
      const cond_condition c = cond_read_condition(e.after);
      const char word = c.word == COND_WORD_DEF   ? 'd'
                        : c.word == COND_WORD_ENV ? '$'
                        : c.word == COND_WORD_UNKNOWN ? 0 : 't';
      const check_make m = check_make_expression(e.after, word, c.negated,
                                                 c.list, state_.comment);
      if (m.found) {
        const std::string kw(fixed.c_str(), e.after);
        std::string text =
            "a make tool's expression, and keywords are lower case: qondel " +
            what;
        text += offer(kw, m, e.keyword == COND_KW_IF);
        emit(CHECK_MAKE_EXPRESSION, at(p, d.word), text);
        return;
      }
    }
    // The line in lower case is offered only where qondel reads it whole.
    const bool reads =
        (e.keyword != COND_KW_IF && e.keyword != COND_KW_ELIF) ||
        cond_read_condition(e.after).word != COND_WORD_UNKNOWN;
    emit(CHECK_KEYWORD_CASE, at(p, d.word),
         "keywords are lower case: qondel " + what +
             (reads && e.keyword != COND_KW_UNKNOWN &&
                      e.keyword != COND_KW_EL_OTHER
                  ? "; write " + check_quote(fixed, kWhole)
                  : std::string()));
    return;
  }
  keyword(p, d, before);
}

void Checker::keyword(const char* p, const cond_directive& d,
                      const cond_state& before) {
  switch (d.keyword) {
    case COND_KW_EL_OTHER: {
      const size_t n = static_cast<size_t>(d.after - p) + word_size(d.after);
      emit(CHECK_UNKNOWN_EL, at(p, d.word),
           check_quote(p, n) +
               " is neither '!else' nor '!elif': qondel ends a live branch "
               "with it but never selects one (where it could, the line is "
               "written unchanged)");
      break;
    }
    case COND_KW_IF:
    case COND_KW_ELIF:
      condition(p, d);
      break;
    case COND_KW_ELSE:
    case COND_KW_ENDIF: {
      const char* rest = skip_blanks(d.after);
      if (*rest == '\0' || *rest == '\n' || *rest == state_.comment) break;
      std::string text;
      if (d.keyword == COND_KW_ELSE && strncmp(d.after, "if", 2) == 0) {
        const char* cond = skip_blanks(d.after + 2);
        text = check_quote(p, static_cast<size_t>(d.after + 2 - p)) +
               " is read as '!else': the condition " +
               check_quote(cond, line_size(cond)) + " is ignored";
        std::string elif(p, d.word);
        elif += "elif";
        elif.append(d.after + 2, line_size(d.after + 2));
        const cond_directive e = cond_read_keyword(elif.c_str(), state_.prefix);
        if (cond_read_condition(e.after).word != COND_WORD_UNKNOWN)
          text += " (did you mean " + check_quote(elif, kWhole) + "?)";
      } else {
        text = std::string("qondel reads this as ") +
               (d.keyword == COND_KW_ELSE ? "'!else'" : "'!endif'") +
               " and ignores " + check_quote(rest, line_size(rest)) +
               " after it (a comment there starts with " +
               check_quote(&state_.comment, 1) + ")";
      }
      emit(CHECK_EXTRA_TEXT, at(p, rest), text);
      break;
    }
    case COND_KW_UNKNOWN: {
      const size_t letters = check_letters(d.word);
      const size_t n = word_size(d.word);
      const std::string word = check_quote(p, static_cast<size_t>(d.word - p) + n);
      const char* meant =
          letters == n ? check_misspelt_keyword(d.word, letters) : nullptr;
      if (meant != nullptr) {
        std::string fixed(p, d.word);
        fixed += meant;
        fixed.append(d.word + n, line_size(d.word + n));
        emit(CHECK_MISSPELT_KEYWORD, at(p, d.word),
             "qondel knows no keyword " + word +
                 " and writes the line in every build; did you mean " +
                 check_quote(fixed, kWhole) + "?");
      } else if (before.depth > 0) {
        const block& b = blocks_.back();
        emit(CHECK_UNCONDITIONAL_DIRECTIVE, at(p, d.word),
             "qondel does not know " + word +
                 " and writes it in every build, whichever branch of this "
                 "block it stands in",
             {check_note{b.opened.line, b.opened.column,
                         "the block opens here"}});
      }
      break;
    }
    default:
      break;
  }
}

void Checker::condition(const char* p, const cond_directive& d) {
  const cond_condition c = cond_read_condition(d.after);
  const char word = c.word == COND_WORD_DEF   ? 'd'
                    : c.word == COND_WORD_ENV ? '$'
                    : c.word == COND_WORD_UNKNOWN ? 0 : 't';
  check_make m;
  m.found = 0;
  if (word != 't' && make_bytes(d.after))
    m = check_make_expression(d.after, word, c.negated, c.list, state_.comment);
  const bool is_if = d.keyword == COND_KW_IF;
  if (m.found) {
    const std::string quoted = check_quote(p, line_size(p), kLineQuote);
    std::string does;
    if (word == 0) {
      does = is_if ? "where qondel reads this line, it writes it unchanged "
                     "and opens no block"
                   : "where qondel reads this line, it writes it unchanged "
                     "and selects nothing";
    } else if (word == 'd') {
      std::string words;
      size_t count = 0;
      for (const char* w = c.list; (w = cond_def_word(w, state_.comment)) != nullptr;) {
        const char* e = cond_def_word_end(w, state_.comment);
        words += (count++ ? ", " : "") + check_quote(w, static_cast<size_t>(e - w));
        w = e;
      }
      does = "qondel takes " + (count == 0 ? std::string("no word") : words) +
             (count == 1 ? " for a name" : " for names");
      if (count > 1)
        does += c.negated ? " and holds when none of them is defined"
                          : " and holds when any of them is defined";
    } else {
      const char* start = c.list;
      does = "qondel tests the variable " +
             check_quote(start, word_size(start));
    }
    const std::string kw(p, d.after);
    std::string text = quoted + " is written in a make tool's expression "
                       "syntax, which qondel does not read: " + does;
    text += offer(kw, m, is_if);
    emit(CHECK_MAKE_EXPRESSION, at(p, d.after), text);
  } else if (word == 0) {
    const char* t = skip_blanks(d.after);
    std::string text =
        "qondel knows no condition word " +
        check_quote(d.after, static_cast<size_t>(t - d.after) + word_size(t)) +
        (is_if ? ": where it reads this line it writes it unchanged and "
                 "opens no block"
               : ": where it reads this line it writes it unchanged and "
                 "selects nothing");
    if (t != d.after) {
      // The same line without the blanks after the keyword.
      std::string fixed(p, d.after);
      fixed.append(t, line_size(t));
      const cond_directive e = cond_read_keyword(fixed.c_str(), state_.prefix);
      if (cond_read_condition(e.after).word != COND_WORD_UNKNOWN)
        text += " (no blank may stand before the condition word: write " +
                check_quote(fixed, kWhole) + ")";
    }
    emit(CHECK_UNKNOWN_CONDITION, at(p, d.after), text);
  }
  if (word == 'd') def_list(p, c, d);
  if (word == '$') env_list(p, c);
}

void Checker::def_list(const char* p, const cond_condition& c,
                       const cond_directive& d) {
  const char comment = state_.comment;
  size_t words = 0;
  const char* covered = c.list;  // words before this are inside a matched name
  for (const char* w = c.list; (w = cond_def_word(w, comment)) != nullptr;) {
    const char* e = cond_def_word_end(w, comment);
    ++words;
    if (w >= covered) {
      const int i = cond_name_at(w, comment);
      if (i >= 0) {
        // The filter's own comparison: the defined name, byte for byte.
        used_[i] = true;
        covered = w + cond_names[i][0];
        note_name('d', reinterpret_cast<const char*>(cond_names[i] + 1),
                  cond_names[i][0], i);
      } else {
        const size_t n = static_cast<size_t>(e - w);
        note_name('d', w, n, -1);
        if (n > static_cast<size_t>(COND_NAME_LEN))
          emit(CHECK_NAME_TOO_LONG, at(p, w),
               "the name " + check_quote(w, n) + " is " + number(n) +
                   " bytes long, but qondel cuts defined names to " +
                   number(COND_NAME_LEN) + " bytes: it never matches");
      }
    }
    w = e;
  }
  if (words == 0)
    emit(CHECK_EMPTY_CONDITION, at(p, d.word),
         check_quote(p, static_cast<size_t>(c.list - p)) +
             (c.negated ? " lists no name: it always holds"
                        : " lists no name: it never holds"));
}

void Checker::env_list(const char* p, const cond_condition& c) {
  const char comment = state_.comment;
  if (!cond_env_has_name(c.list, comment)) return;
  // The words as the "$" test reads them.
  char word[COND_WORD_SIZE];
  const char* next = cond_read_word(c.list, word, sizeof word);
  const char* too_long = nullptr;
  bool name_too_long = false;
  if (next == nullptr) {
    too_long = c.list;
    name_too_long = true;
  } else {
    note_name('$', word, strlen(word), -1);
    const char* q = next;
    while (!cond_ends_list(*q, comment)) {
      const char* after = cond_read_word(q, word, sizeof word);
      if (after == nullptr) {
        too_long = q;
        break;
      }
      const size_t n = strlen(word);
      const long bad = check_pattern_escape(word, n);
      if (bad >= 0) {
        std::string fixed(p, q);
        fixed += check_pattern_escaped(word, n);
        fixed.append(q + n, line_size(q + n));
        emit(CHECK_PATTERN_ESCAPE, at(p, q + bad),
             "in a pattern '\\' takes the next byte literally and is itself "
             "dropped: " + check_quote(word, n) + " means " +
                 check_quote([&] {
                   std::string s;
                   for (size_t i = 0; i < n; ++i) {
                     if (word[i] == '\\' && i + 1 < n) ++i;
                     s += word[i];
                   }
                   return s;
                 }()) +
                 "; to match a '\\', write " + check_quote(fixed, kWhole));
      }
      // An empty pattern matches any value: nothing after it is read.
      if (word[0] == '\0') break;
      q = after;
    }
  }
  if (too_long != nullptr) {
    const size_t n = word_size(too_long);
    emit(CHECK_WORD_TOO_LONG, at(p, too_long),
         std::string(name_too_long ? "the variable name " : "the pattern ") +
             check_quote(too_long, n) + " is " + number(n) +
             " bytes long, but qondel reads at most " +
             number(COND_WORD_SIZE - 1) +
             (name_too_long
                  ? (c.negated ? ": the test fails, so this negated condition "
                                 "always holds"
                               : ": the condition is false")
                  : (c.negated ? ": the test fails there unless an earlier "
                                 "pattern matched, so this negated condition "
                                 "holds"
                               : ": the condition is false unless an earlier "
                                 "pattern matched")));
  }
}

void Checker::blocks(const char* p, const cond_directive& d, cond_outcome o) {
  switch (o) {
    case COND_IF_SELECTS:
    case COND_IF_SKIPS:
    case COND_IF_UNREAD:
      blocks_.push_back(block{at(p, p), place{0, 0}});
      break;
    case COND_END:
      blocks_.pop_back();
      break;
    case COND_UNKNOWN_CONDITION:
      if (d.keyword == COND_KW_IF) unopened_.push_back(at(p, p));
      break;
    case COND_STRAY:
      if (depth_pending_ > 0 && d.keyword == COND_KW_ENDIF) {
        // Left behind by the depth limit: counted in its message.
        --depth_pending_;
        ++depth_strays_;
      } else {
        const size_t n = static_cast<size_t>(d.after - p) + word_size(d.after);
        std::vector<check_note> notes;
        if (d.keyword == COND_KW_ENDIF && !unopened_.empty()) {
          notes.push_back(check_note{unopened_.back().line,
                                     unopened_.back().column,
                                     "this '!if' was written unchanged and "
                                     "opened no block: the '!endif' meant "
                                     "for it is left over"});
          unopened_.pop_back();
        }
        emit(CHECK_STRAY_DIRECTIVE, at(p, p),
             check_quote(p, n) + " with no open block: qondel writes it "
                                 "unchanged",
             notes);
      }
      break;
    case COND_DEPTH_LIMIT:
      if (depth_count_++ == 0) depth_first_ = at(p, p);
      ++depth_pending_;
      break;
    default:
      if ((d.keyword == COND_KW_ELSE || d.keyword == COND_KW_ELIF) &&
          !blocks_.empty()) {
        block& b = blocks_.back();
        if (b.els.line != 0) {
          const size_t n = static_cast<size_t>(d.after - p) + word_size(d.after);
          emit(CHECK_DEAD_BRANCH, at(p, p),
               check_quote(p, n) +
                   " comes after this block's '!else': it can never be chosen",
               {check_note{b.els.line, b.els.column, "the block's '!else'"}});
        } else if (d.keyword == COND_KW_ELSE) {
          b.els = at(p, p);
        }
      }
      break;
  }
  assert(blocks_.size() == static_cast<size_t>(state_.depth));
}

void Checker::raw_events(unsigned long through) {
  size_t taken = 0;
  for (const raw_event& e : watch_.events) {
    if (e.line > through) break;
    ++taken;
    std::string text;
    if (e.kind == RAW_STRAY_CR) {
      text = "a CR that ends no line: qondel drops it, so the text on both "
             "sides of it is one line";
      if (final_ && !saw_lf_ && line_ == 1)
        text += "; this input has no LF at all, so to qondel all of it is "
                "one line";
    } else {
      text = "a Ctrl-Z ends the input here: qondel ignores everything after it";
    }
    emit(CHECK_TEXT_BYTES, place{e.line, e.column}, text);
  }
  watch_.events.erase(watch_.events.begin(),
                      watch_.events.begin() + static_cast<long>(taken));
}

void Checker::end_line() {
  if (nul_column_ != 0)
    emit(CHECK_TEXT_BYTES, place{line_, nul_column_},
         nul_written_ ? "a NUL byte: qondel writes the line but decides it by "
                        "the bytes before the NUL"
                      : "a NUL byte: qondel decides the line by the bytes "
                        "before it (here it drops the line)");
  if (!watch_.events.empty()) raw_events(line_);
  nul_column_ = 0;
  piece_index_ = 0;
  line_offset_ = 0;
  long_told_ = false;
  ++line_;
}

void Checker::note_name(char kind, const char* name, size_t size, int defined) {
  if (!config_.names) return;
  std::string key(1, kind);
  key.append(name, size);
  if (tested_index_.count(key) != 0) return;
  tested_index_[key] = tested_.size();
  tested_.push_back(tested{line_, kind, std::string(name, size), defined});
}

void Checker::list_names() {
  for (const tested& t : tested_) {
    check_out_number(out_, t.line, 6);
    check_out_str(out_, t.kind == 'd' ? " def " : " $");
    check_out_bytes(out_, t.name.data(), t.name.size());
    check_out_str(out_, ": ");
    if (t.kind == 'd') {
      if (t.defined >= 0) {
        check_out_str(out_, "defined");
      } else if (t.name.size() > static_cast<size_t>(COND_NAME_LEN)) {
        check_out_str(out_, "never defined (longer than ");
        check_out_number(out_, COND_NAME_LEN, 0);
        check_out_str(out_, " bytes)");
      } else {
        check_out_str(out_, "not defined");
      }
    } else {
      const char* value = plat_getenv(t.name.c_str());
      if (value == nullptr) {
        check_out_str(out_, "not set");
      } else {
        check_out_str(out_, "set to ");
        check_out_quoted(out_, value, strlen(value), kValueMax);
      }
    }
    check_out_eol(out_);
  }
}

void Checker::finish(bool complete) {
  final_ = true;
  // A last line without LF, and what the raw input still held.
  if (piece_index_ != 0 || nul_column_ != 0) end_line();
  --line_;
  raw_events(static_cast<unsigned long>(-1));
  ++line_;
  if (!complete) return;
  for (const block& b : blocks_) {
    emit(CHECK_OPEN_BLOCK, b.opened,
         "this block is still open at the end of the input: its '!endif' "
         "is missing (qondel closes nothing and says nothing)");
  }
  if (depth_count_ != 0) {
    std::string text =
        "this would open block " +
        number(static_cast<unsigned long>(COND_MAX_DEPTH) + 1) +
        ", more than qondel counts: qondel writes the line unchanged and "
        "opens no block, so its '!endif' closes the enclosing block";
    if (depth_count_ > 1)
      text += "; the same holds for all " + number(depth_count_) +
              " such directives";
    if (depth_strays_ != 0)
      text += ", and the " + number(depth_strays_) +
              " '!endif' lines they leave over find no block and are "
              "written unchanged";
    emit(CHECK_DEPTH_LIMIT, depth_first_, text);
  }
  for (int i = 0; i < COND_MAX_NAMES && cond_names[i][0] != 0; ++i) {
    // A name defined twice is used through its first entry: nothing is
    // said of the later ones.
    bool earlier = false;
    for (int j = 0; j < i; ++j)
      earlier = earlier || memcmp(cond_names[i], cond_names[j], COND_ENTRY_SIZE) == 0;
    if (used_[i] || earlier) continue;
    emit(CHECK_UNUSED_NAME, place{0, 0},
         "the name " +
             check_quote(reinterpret_cast<const char*>(cond_names[i] + 1),
                         cond_names[i][0]) +
             " is in no def list of the template");
  }
  if (config_.names) list_names();
}

}  // namespace

int check_run(const check_config& config, const check_source& source,
              check_out* out, check_sink sink, check_out* err) {
  cond_state state;
  cond_init_tool(&state);
  Checker checker(config, state, out, sink);
  checker.define_names();
  raw_watch_start(&checker.watch_, source.read, source.why, source.ctx);
  std::vector<unsigned char> in_storage(kInStorage);
  text_in in;
  text_in_open(&in, raw_watch_read, raw_watch_why, &checker.watch_,
               in_storage.data(), in_storage.size());
  // qondel's own loop, its output discarded; the checker watches each
  // piece and run it decides.
  struct watcher {
    Checker* checker;
    void operator()(const char* piece, size_t size, cond_outcome o) const {
      checker->piece(piece, size, o);
    }
    bool runs() const { return checker->runs(); }
    void run(const unsigned char* text, size_t n, int written) const {
      checker->run(text, n, written);
    }
  };
  filter_runs_watched(&in, nullptr, &state, watcher{&checker});
  checker.finish(in.error == nullptr);

  int status = checker.reported() != 0 ? CHECK_STATUS_FOUND : CHECK_STATUS_CLEAN;
  if (check_out_flush_or_tell(out, err) != 0) status = CHECK_STATUS_FAILED;
  if (in.error != nullptr) {
    check_out_str(err, "qondel-check: ");
    check_out_str(err, config.file_name);
    check_out_str(err, ": ");
    check_out_str(err, in.error);
    check_out_eol(err);
    status = CHECK_STATUS_FAILED;
  }
  return status;
}
