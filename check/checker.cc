#include "check/checker.h"

#include <assert.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/fix.h"
#include "check/lint.h"
#include "check/near.h"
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

struct place {
  unsigned long line;
  unsigned long column;
};

check_finding found(check_id id, place where, size_t length) {
  return check_found(id, where.line, where.column,
                     static_cast<unsigned long>(length));
}

check_arg bytes(const char* p, size_t size) { return check_arg::bytes(p, size); }
check_arg bytes(const std::string& s) { return check_arg::bytes(s); }
check_arg count(unsigned long n) { return check_arg::count(n); }
check_arg choice(bool b) { return check_arg::count(b ? 1 : 0); }

struct block {
  place opened;  // the directive that opened it
  place els;     // its else, or line 0
  long branch;   // its branch in the record of what the run saw, or -1
  bool always;   // its "if" always holds ('!iftrue'): no later branch is
                 // ever chosen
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
  // Queues a finding; the findings of a line are handed on as it ends
  // (flush), with the fixes of the line merged.
  void emit(check_finding f);
  void flush();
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
  void env_seen(const char* p, const cond_condition& c, const char* name_end);
  void open_branch(unsigned long line, long parent, bool constant);
  void close_branch();
  void text_lines(unsigned long lines, int written);
  std::vector<std::string> words_after_cut(const char* p) const;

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
  std::vector<check_finding> pending_;  // found, not yet handed on
  place continued_ = {0, 0};  // the '\\' that ends the last line, if written
  bool explained_ = false;    // a finding already tells what is wrong with
                              // this line's condition
  char cut_list_ = 0;         // 'd' or '$': the list of this directive runs
                              // on past its first piece
  std::string cut_word_;      // the word the cut splits, its first part
  std::set<std::string> def_words_;  // every word of every def list
  long branch_ = -1;          // the branch this line stands in, or -1
};

// The arguments 4 to 8 of a make-expression finding, after the four of
// its first part, and its fix: `line` is the line as read, `keep` the
// bytes of it kept before the rewritten condition and `keyword` what
// stands there instead (the keyword, lower-cased where it was not).
void offer(check_finding* f, unsigned long line, const char* p,
           size_t keep, const std::string& keyword, const check_make& m,
           bool nested_ok) {
  f->args.resize(9);
  f->args[4] = bytes("", 0);
  f->args[5] = count(0);
  f->args[6] = bytes("", 0);
  f->args[7] = bytes("", 0);
  f->args[8] = count(0);
  if (!m.rewrite.empty() && m.inner.empty()) {
    const size_t size = line_size(p);
    f->fix = check_fix_replace(line, p, size, keep, size - keep,
                               keyword + m.rewrite);
    const size_t dollar = m.rewrite.find('$');
    if (dollar != std::string::npos && dollar <= 1) {
      const std::string rest = m.rewrite.substr(dollar + 1);
      f->args[4] = bytes(rest.substr(0, rest.find(' ')));
      f->args[5] = count(1);
    }
  } else if (!m.inner.empty() && nested_ok) {
    // Two blocks for one, with an '!endif' more: no rewrite of this line
    // alone says it, so the message tells and offers none.
    const std::string before(p, keep);
    f->args[6] = bytes(before + keyword + m.rewrite);
    f->args[7] = bytes(before + keyword + m.inner);
    f->args[8] = count(1);
  }
}

void Checker::emit(check_finding f) {
  if (!wanted(f.id)) return;
  f.file = config_.file_name;
  f.build = config_.build;
  pending_.push_back(std::move(f));
  ++reported_;
}

void Checker::flush() {
  if (pending_.empty()) return;
  // All fixes of a line are merged into one edit before any is shown, so
  // that findings on one line never offer different lines; a fix that
  // conflicts with an earlier one of its line is not offered.
  std::map<unsigned long, check_fix> merged;
  for (check_finding& f : pending_) {
    if (f.fix.line == 0) continue;
    if (check_fix_merge(&merged[f.fix.line], f.fix) != 0) f.fix = check_fix();
  }
  for (check_finding& f : pending_) {
    if (f.fix.line != 0) f.fix = merged[f.fix.line];
    sink_.take(sink_.ctx, f);
  }
  pending_.clear();
}

void Checker::define_names() {
  cond_names_clear();
  for (int i = 0; i < config_.def_count; ++i) {
    const char* name = config_.defs[i];
    const size_t size = strlen(name);
    // The very call qondel makes; its answer says whether the table was
    // already full.
    if (cond_define(name) == 0) {
      if (size > 0) {
        check_finding f = found(CHECK_TOO_MANY_NAMES, place{0, 0}, 0);
        f.args = {bytes(name, size)};
        emit(f);
      }
      continue;
    }
    if (size > static_cast<size_t>(COND_NAME_LEN)) {
      check_finding f = found(CHECK_ARG_TOO_LONG, place{0, 0}, 0);
      f.args = {bytes(name, size), count(size),
                bytes(name, static_cast<size_t>(COND_NAME_LEN))};
      emit(f);
    }
  }
  flush();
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
    explained_ = false;
    cut_list_ = 0;
    if (continued_.line != 0 && cond_consumed(o)) {
      // make joins the line before to the next line it reads, and the
      // directive between them is never written.
      check_finding f = found(CHECK_CONTINUED_LINE, continued_, 1);
      f.args = {bytes(p, line_size(p))};
      f.notes = {check_note{line_, 1}};
      emit(f);
    }
    continued_ = place{0, 0};
    if (d.keyword == COND_KW_TEXT) text_lines(1, written);
    if (line_ == 1 && size >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
      check_finding f = found(CHECK_BYTE_ORDER_MARK, place{1, 1}, 3);
      f.args = {choice(p[3] == state_.prefix), bytes(p + 3, line_size(p + 3))};
      emit(f);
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
  if (p[size - 1] == '\n' && written && size >= 2 && p[size - 2] == '\\')
    continued_ = at(p, p + size - 2);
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
  if (p[size - 1] == '\n') flush();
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
  text_lines(plain, written);
  // The run's last line, when it ends in '\\' (before a CR LF or an LF).
  const char* last = reinterpret_cast<const char*>(text);
  if (n != 0) continued_ = place{0, 0};
  size_t k = n >= 2 ? n - 2 : 0;
  if (k > 0 && last[k] == '\r') --k;
  if (written && n >= 2 && last[k] == '\\') {
    size_t start = k;
    while (start > 0 && last[start - 1] != '\n') --start;
    continued_ = place{line_ - 1, static_cast<unsigned long>(k - start) + 1};
  }
}

void Checker::long_line(const char* p, int written) {
  if (long_told_) return;
  unsigned long form;  // the long-line message's form
  std::vector<std::string> lost;
  if (cond_read_keyword(p, state_.prefix).keyword != COND_KW_TEXT) {
    form = 0;
  } else if (cut_list_ != 0 && !(lost = words_after_cut(p)).empty()) {
    form = 2;
  } else if (first_directive_ && written) {
    form = 1;
  } else {
    // The output is the same as if the line were read whole.
    return;
  }
  long_told_ = true;
  check_finding f = found(CHECK_LONG_LINE, place{line_, line_offset_ + 1},
                          line_size(p));
  const size_t words = lost.size();
  f.args = {count(PIECE_MAX), count(line_offset_ + 1),
            bytes(&state_.prefix, 1), count(form), choice(cut_list_ == '$'),
            check_arg::words(std::move(lost)), choice(words != 1),
            choice(first_directive_ && written)};
  emit(f);
}

// The words of a def or "$" list in the piece `p` that follows the cut, as
// the filter would have read them had the line been read whole; the first
// one whole where the cut splits it.
std::vector<std::string> Checker::words_after_cut(const char* p) const {
  const char comment = state_.comment;
  std::vector<std::string> words;
  const char* w = p;
  for (;;) {
    if (cut_list_ == 'd') {
      w = cond_def_word(w, comment);
      if (w == nullptr) break;
    } else {
      while (*w == ' ' || *w == '\t') ++w;
      if (cond_ends_list(*w, comment) && !(w == p && !cut_word_.empty())) break;
      if (static_cast<unsigned char>(*w) <= 0x20) break;
    }
    const char* e = w;
    if (cut_list_ == 'd') {
      e = cond_def_word_end(w, comment);
    } else {
      while (static_cast<unsigned char>(*e) > 0x20) ++e;
    }
    std::string word(w, e);
    if (w == p) word = cut_word_ + word;
    if (!word.empty()) words.push_back(word);
    w = e;
  }
  return words;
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
  check_finding f = found(CHECK_INDENTED_DIRECTIVE, at(p, p),
                          static_cast<size_t>(q - p));
  f.args = {bytes(p, line_size(p))};
  // The line without the blanks before it.
  f.fix = check_fix_replace(line_, p, line_size(p), 0,
                            static_cast<size_t>(q - p), "");
  emit(f);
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
    // The line with its keyword in lower case: what the author meant.
    const size_t letters = check_letters(d.word);
    std::string fixed(p, d.word);
    fixed += lower;
    fixed.append(d.word + letters, line_size(d.word + letters));
    const cond_directive e = cond_read_keyword(fixed.c_str(), state_.prefix);
    // What qondel does with the line: the form of the message.
    const unsigned long what = d.keyword == COND_KW_TEXT      ? 0
                               : d.keyword == COND_KW_UNKNOWN  ? 1
                               : d.keyword == COND_KW_EL_OTHER ? 2
                                                               : 3;
    const size_t keep = static_cast<size_t>(d.word - p);
    if (e.keyword == COND_KW_IF || e.keyword == COND_KW_ELIF) {
      const cond_condition c = cond_read_condition(e.after);
      const char word = c.word == COND_WORD_DEF   ? 'd'
                        : c.word == COND_WORD_ENV ? '$'
                        : c.word == COND_WORD_UNKNOWN ? 0 : 't';
      const check_make m = check_make_expression(e.after, word, c.negated,
                                                 c.list, state_.comment);
      if (m.found) {
        check_finding f = found(CHECK_MAKE_EXPRESSION, at(p, d.word),
                                line_size(d.word));
        f.args = {count(0), bytes(p, line_size(p)), count(what),
                  bytes("", 0)};
        offer(&f, line_, p, keep, std::string(e.word, e.after), m,
              e.keyword == COND_KW_IF);
        emit(f);
        return;
      }
    }
    // The line in lower case is offered only where qondel reads it whole.
    const bool reads =
        (e.keyword != COND_KW_IF && e.keyword != COND_KW_ELIF) ||
        cond_read_condition(e.after).word != COND_WORD_UNKNOWN;
    check_finding f = found(CHECK_KEYWORD_CASE, at(p, d.word), letters);
    f.args = {bytes(p, line_size(p)), count(what)};
    if (reads && e.keyword != COND_KW_UNKNOWN && e.keyword != COND_KW_EL_OTHER)
      f.fix = check_fix_replace(line_, p, line_size(p), keep, letters, lower);
    emit(f);
    return;
  }
  keyword(p, d, before);
}

void Checker::keyword(const char* p, const cond_directive& d,
                      const cond_state& before) {
  switch (d.keyword) {
    case COND_KW_EL_OTHER: {
      const size_t n = static_cast<size_t>(d.after - p) + word_size(d.after);
      check_finding f = found(CHECK_UNKNOWN_EL, at(p, d.word),
                              n - static_cast<size_t>(d.word - p));
      f.args = {bytes(p, n)};
      emit(f);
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
      check_finding f = found(CHECK_EXTRA_TEXT, at(p, rest), line_size(rest));
      if (d.keyword == COND_KW_ELSE && strncmp(d.after, "if", 2) == 0) {
        const char* cond = skip_blanks(d.after + 2);
        f.args = {count(0), bytes(p, static_cast<size_t>(d.after + 2 - p)),
                  bytes(cond, line_size(cond))};
        // "elseif" made "elif", where qondel reads the condition after it.
        std::string elif(p, d.word);
        elif += "elif";
        elif.append(d.after + 2, line_size(d.after + 2));
        const cond_directive e = cond_read_keyword(elif.c_str(), state_.prefix);
        if (cond_read_condition(e.after).word != COND_WORD_UNKNOWN)
          f.fix = check_fix_replace(line_, p, line_size(p),
                                    static_cast<size_t>(d.word - p),
                                    static_cast<size_t>(d.after + 2 - d.word),
                                    "elif");
      } else {
        f.args = {count(1), bytes("", 0), bytes(rest, line_size(rest)),
                  choice(d.keyword != COND_KW_ELSE),
                  bytes(&state_.comment, 1)};
      }
      emit(f);
      break;
    }
    case COND_KW_UNKNOWN: {
      const size_t letters = check_letters(d.word);
      const size_t n = word_size(d.word);
      const check_arg word = bytes(p, static_cast<size_t>(d.word - p) + n);
      const char* meant =
          letters == n ? check_misspelt_keyword(d.word, letters) : nullptr;
      if (meant != nullptr) {
        check_finding f = found(CHECK_MISSPELT_KEYWORD, at(p, d.word), n);
        f.args = {word};
        f.fix = check_fix_replace(line_, p, line_size(p),
                                  static_cast<size_t>(d.word - p), n, meant);
        emit(f);
      } else if (before.depth > 0) {
        const block& b = blocks_.back();
        check_finding f = found(CHECK_UNCONDITIONAL_DIRECTIVE, at(p, d.word), n);
        f.args = {word};
        f.notes = {check_note{b.opened.line, b.opened.column}};
        emit(f);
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
  explained_ = explained_ || m.found;
  const bool is_if = d.keyword == COND_KW_IF;
  if (m.found) {
    // What qondel reads there instead: the form of the message.
    unsigned long does;
    check_arg read = bytes("", 0);
    if (word == 0) {
      does = is_if ? 0 : 1;
    } else if (word == 'd') {
      std::vector<std::string> words;
      for (const char* w = c.list; (w = cond_def_word(w, state_.comment)) != nullptr;) {
        const char* e = cond_def_word_end(w, state_.comment);
        words.push_back(std::string(w, e));
        w = e;
      }
      does = words.empty() ? 2 : words.size() == 1 ? 3 : c.negated ? 5 : 4;
      read = check_arg::words(words);
    } else {
      does = 6;
      read = bytes(c.list, word_size(c.list));
    }
    check_finding f = found(CHECK_MAKE_EXPRESSION, at(p, d.after),
                            line_size(d.after));
    f.args = {count(1), bytes(p, line_size(p)), count(does), read};
    offer(&f, line_, p, static_cast<size_t>(d.word - p),
          std::string(d.word, d.after), m, is_if);
    emit(f);
  } else if (word == 0) {
    const char* t = skip_blanks(d.after);
    const size_t n = static_cast<size_t>(t - d.after) + word_size(t);
    check_finding f = found(CHECK_UNKNOWN_CONDITION, at(p, d.after), n);
    f.args = {bytes(d.after, n), choice(!is_if)};
    if (t != d.after) {
      // The same line without the blanks after the keyword.
      std::string fixed(p, d.after);
      fixed.append(t, line_size(t));
      const cond_directive e = cond_read_keyword(fixed.c_str(), state_.prefix);
      if (cond_read_condition(e.after).word != COND_WORD_UNKNOWN)
        f.fix = check_fix_replace(line_, p, line_size(p),
                                  static_cast<size_t>(d.after - p),
                                  static_cast<size_t>(t - d.after), "");
    }
    emit(f);
  }
  if (word == 'd') def_list(p, c, d);
  if (word == '$') env_list(p, c);
}

void Checker::def_list(const char* p, const cond_condition& c,
                       const cond_directive& d) {
  const char comment = state_.comment;
  size_t words = 0;
  const char* covered = c.list;  // words before this are inside a matched name
  std::vector<const char*> negated;  // words that begin with '!'
  const char* last = nullptr;        // the last word
  const char* end = c.list;          // after it
  for (const char* w = c.list; (w = cond_def_word(w, comment)) != nullptr;) {
    const char* e = cond_def_word_end(w, comment);
    ++words;
    last = w;
    end = e;
    def_words_.insert(std::string(w, e));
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
        if (*w == '!' && n > 1) negated.push_back(w);
        if (n > static_cast<size_t>(COND_NAME_LEN)) {
          check_finding f = found(CHECK_NAME_TOO_LONG, at(p, w), n);
          f.args = {bytes(w, n), count(n), count(COND_NAME_LEN)};
          emit(f);
        }
      }
    }
    w = e;
  }
  if (words == 0) {
    check_finding f = found(CHECK_EMPTY_CONDITION, at(p, d.word),
                            static_cast<size_t>(c.list - d.word));
    f.args = {bytes(p, static_cast<size_t>(c.list - p)), choice(c.negated != 0)};
    emit(f);
  }
  const size_t size = line_size(p);
  for (const char* w : negated) {
    const size_t n = static_cast<size_t>(cond_def_word_end(w, comment) - w);
    check_finding f = found(CHECK_NEGATED_NAME, at(p, w), n);
    f.args = {bytes(w, n), bytes(w + 1, n - 1), choice(words > 1)};
    if (words == 1) {
      // The condition negated the other way, and the name without its '!'.
      const size_t n_at = static_cast<size_t>(d.after - p);
      f.fix = check_fix_replace(line_, p, size, n_at, c.negated ? 1 : 0,
                                c.negated ? "" : "n");
      check_fix_merge(&f.fix, check_fix_replace(line_, p, size,
                                                static_cast<size_t>(w - p), 1, ""));
    }
    emit(f);
  }
  // A list that runs on to the end of a piece cut from a longer line.
  const char* q = end;
  while (cond_is_name_separator(*q)) ++q;
  if (*q == '\0' && p[size] == '\0') {
    cut_list_ = 'd';
    cut_word_.assign(last != nullptr && *end == '\0' ? std::string(last, end) : "");
  }
}

void Checker::env_list(const char* p, const cond_condition& c) {
  const char comment = state_.comment;
  if (!cond_env_has_name(c.list, comment)) return;
  // The words as the "$" test reads them.
  char word[COND_WORD_SIZE];
  const char* next = cond_read_word(c.list, word, sizeof word);
  const char* too_long = nullptr;
  bool name_too_long = false;
  check_finding escape;  // the line's pattern-escape finding, if any
  if (next == nullptr) {
    too_long = c.list;
    name_too_long = true;
  } else {
    note_name('$', word, strlen(word), -1);
    const char* q = next;
    const char* last = nullptr;  // the last pattern read
    while (!cond_ends_list(*q, comment)) {
      const char* after = cond_read_word(q, word, sizeof word);
      if (after == nullptr) {
        too_long = q;
        break;
      }
      const size_t n = strlen(word);
      const long bad = check_pattern_escape(word, n);
      if (bad >= 0) {
        // The whole line is mended once: one finding, at its first such
        // pattern, whose fix mends every one.
        const check_fix mend = check_fix_replace(
            line_, p, line_size(p), static_cast<size_t>(q - p), n,
            check_pattern_escaped(word, n));
        if (escape.line == 0) {
          escape = found(CHECK_PATTERN_ESCAPE, at(p, q + bad), n - static_cast<size_t>(bad));
          const char star = check_pattern_literal_wild(word, n);
          escape.args = {bytes(word, n), bytes(check_pattern_meaning(word, n)),
                         bytes(&star, star != 0 ? 1 : 0), choice(star != 0)};
          escape.fix = mend;
        } else {
          check_fix_merge(&escape.fix, mend);
        }
      }
      // An empty pattern matches any value: nothing after it is read.
      if (word[0] == '\0') break;
      last = q;
      q = after;
    }
    // A list that runs on to the end of a piece cut from a longer line.
    if (*q == '\0' && p[line_size(p)] == '\0') {
      cut_list_ = '$';
      const bool split = last != nullptr && q > last &&
                         static_cast<unsigned char>(q[-1]) > 0x20;
      cut_word_.assign(split ? std::string(last, q) : "");
    }
  }
  explained_ = explained_ || escape.line != 0 || too_long != nullptr;
  if (next != nullptr) env_seen(p, c, next);
  if (escape.line != 0) emit(escape);
  if (too_long != nullptr) {
    const size_t n = word_size(too_long);
    check_finding f = found(CHECK_WORD_TOO_LONG, at(p, too_long), n);
    f.args = {choice(name_too_long), bytes(too_long, n), count(n),
              count(COND_WORD_SIZE - 1),
              count((name_too_long ? 2u : 0u) + (c.negated ? 1u : 0u))};
    emit(f);
  }
}

void Checker::env_seen(const char* p, const cond_condition& c,
                       const char* name_end) {
  if (config_.seen == nullptr) return;
  const char comment = state_.comment;
  check_env_seen e;
  e.line = line_;
  e.column = at(p, c.list).column;
  e.name.assign(c.list, word_size(c.list));
  e.patterns = !cond_ends_list(*name_end, comment);
  const char* value = plat_getenv(e.name.c_str());
  e.set = value != nullptr;
  if (e.set) e.value = value;
  // The filter's own test says whether a pattern matches.
  e.matched = cond_env_test(c.list, comment) != 0;
  e.explained = explained_;
  if (e.set && !e.matched) {
    char word[COND_WORD_SIZE];
    size_t index = 0;
    for (const char* q = name_end; !cond_ends_list(*q, comment); ++index) {
      const char* after = cond_read_word(q, word, sizeof word);
      if (after == nullptr || word[0] == '\0') break;
      const size_t n = strlen(word);
      check_near_miss miss;
      if (check_pattern_near(word, e.value, comment, &miss)) {
        check_miss_seen m{index, at(p, q).column, std::string(word, n), miss.why,
                          check_fix()};
        if (!miss.fixed.empty())
          m.fix = check_fix_replace(line_, p, line_size(p),
                                    static_cast<size_t>(q - p), n, miss.fixed);
        e.misses.push_back(m);
      }
      q = after;
    }
  }
  config_.seen->env.push_back(e);
}

void Checker::open_branch(unsigned long line, long parent, bool constant) {
  if (config_.seen == nullptr) return;
  std::vector<check_branch_seen>& all = config_.seen->branches;
  branch_ = static_cast<long>(all.size());
  all.push_back(check_branch_seen{line, parent, 0, 0, constant});
}

void Checker::close_branch() {
  if (config_.seen == nullptr || branch_ < 0) return;
  std::vector<check_branch_seen>& all = config_.seen->branches;
  const check_branch_seen& b = all[static_cast<size_t>(branch_)];
  // A branch's lines count in the branch around it too.
  if (b.parent >= 0) {
    all[static_cast<size_t>(b.parent)].lines += b.lines;
    all[static_cast<size_t>(b.parent)].written += b.written;
  }
  branch_ = b.parent;
}

void Checker::text_lines(unsigned long lines, int written) {
  if (config_.seen == nullptr || branch_ < 0 || lines == 0) return;
  check_branch_seen& b = config_.seen->branches[static_cast<size_t>(branch_)];
  b.lines += lines;
  if (written) b.written += lines;
}

void Checker::blocks(const char* p, const cond_directive& d, cond_outcome o) {
  switch (o) {
    case COND_IF_SELECTS:
    case COND_IF_SKIPS:
    case COND_IF_UNREAD: {
      // A condition that never or always holds, whatever the build.
      const cond_condition c = cond_read_condition(d.after);
      const bool never = (c.word == COND_WORD_FALSE && !c.negated) ||
                         (c.word == COND_WORD_TRUE && c.negated);
      const bool always = (c.word == COND_WORD_TRUE && !c.negated) ||
                          (c.word == COND_WORD_FALSE && c.negated);
      open_branch(line_, branch_, never);
      blocks_.push_back(block{at(p, p), place{0, 0}, branch_, always});
      break;
    }
    case COND_END:
      close_branch();
      blocks_.pop_back();
      branch_ = blocks_.empty() ? -1 : blocks_.back().branch;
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
        check_finding f = found(CHECK_STRAY_DIRECTIVE, at(p, p), n);
        f.args = {bytes(p, n)};
        if (d.keyword == COND_KW_ENDIF && !unopened_.empty()) {
          f.notes.push_back(check_note{unopened_.back().line,
                                       unopened_.back().column});
          unopened_.pop_back();
        }
        emit(f);
      }
      break;
    case COND_DEPTH_LIMIT:
      if (depth_count_++ == 0) depth_first_ = at(p, p);
      ++depth_pending_;
      break;
    default:
      if (cond_consumed(o) && !blocks_.empty() && blocks_.back().branch >= 0) {
        // Any consumed "el" keyword ends one branch and begins the next.
        const long parent = config_.seen->branches[static_cast<size_t>(branch_)].parent;
        close_branch();
        open_branch(line_, parent, blocks_.back().always);
        blocks_.back().branch = branch_;
      }
      if ((d.keyword == COND_KW_ELSE || d.keyword == COND_KW_ELIF) &&
          !blocks_.empty()) {
        block& b = blocks_.back();
        if (b.els.line != 0) {
          const size_t n = static_cast<size_t>(d.after - p) + word_size(d.after);
          check_finding f = found(CHECK_DEAD_BRANCH, at(p, p), n);
          f.args = {bytes(p, n)};
          f.notes = {check_note{b.els.line, b.els.column}};
          emit(f);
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
    check_finding f = found(CHECK_TEXT_BYTES, place{e.line, e.column}, 1);
    f.args = {count(e.kind != RAW_STRAY_CR             ? 2
                    : final_ && !saw_lf_ && line_ == 1 ? 1
                                                       : 0)};
    emit(f);
  }
  watch_.events.erase(watch_.events.begin(),
                      watch_.events.begin() + static_cast<long>(taken));
}

void Checker::end_line() {
  if (nul_column_ != 0) {
    check_finding f = found(CHECK_TEXT_BYTES, place{line_, nul_column_}, 1);
    f.args = {count(nul_written_ ? 3 : 4)};
    emit(f);
  }
  if (!watch_.events.empty()) raw_events(line_);
  nul_column_ = 0;
  piece_index_ = 0;
  line_offset_ = 0;
  long_told_ = false;
  ++line_;
  flush();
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
  flush();
  while (branch_ >= 0) close_branch();
  if (!complete) return;
  for (const block& b : blocks_) emit(found(CHECK_OPEN_BLOCK, b.opened, 0));
  if (depth_count_ != 0) {
    check_finding f = found(CHECK_DEPTH_LIMIT, depth_first_, 0);
    f.args = {count(static_cast<unsigned long>(COND_MAX_DEPTH) + 1),
              count(depth_count_), choice(depth_count_ > 1),
              count(depth_strays_), choice(depth_strays_ != 0)};
    emit(f);
  }
  for (int i = 0; i < COND_MAX_NAMES && cond_names[i][0] != 0; ++i) {
    // A name defined twice is used through its first entry: nothing is
    // said of the later ones.
    bool earlier = false;
    for (int j = 0; j < i; ++j)
      earlier = earlier || memcmp(cond_names[i], cond_names[j], COND_ENTRY_SIZE) == 0;
    if (used_[i] || earlier) continue;
    check_finding f = found(CHECK_UNUSED_NAME, place{0, 0}, 0);
    const std::string name(reinterpret_cast<const char*>(cond_names[i] + 1),
                           cond_names[i][0]);
    f.args = {bytes(name), choice(false), bytes("", 0)};
    for (const std::string& w : def_words_) {
      if (check_near_def(name, w)) {
        f.args[1] = choice(true);
        f.args[2] = bytes(w);
        break;
      }
    }
    emit(f);
  }
  flush();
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
