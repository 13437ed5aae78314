#include "check/rules.h"

#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "check/builds.h"
#include "check/escape.h"
#include "check/fix.h"
#include "check/lint.h"
#include "check/messages.h"
#include "check/near.h"
#include "platform/platform.h"

namespace {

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

check_finding found(check_id id, check_place where, size_t length) {
  return check_found(id, where.line, where.column,
                     static_cast<unsigned long>(length));
}

check_arg bytes(const char* p, size_t size) { return check_arg::bytes(p, size); }
check_arg bytes(const std::string& s) { return check_arg::bytes(s); }
check_arg count(unsigned long n) { return check_arg::count(n); }
check_arg choice(bool b) { return check_arg::count(b ? 1 : 0); }

// The arguments of a make-expression finding from CHECK_MAKE_VARIABLE on,
// after the four of its first part, and its fix: `line` is the line as read, `keep` the
// bytes of it kept before the rewritten condition and `keyword` what
// stands there instead (the keyword, lower-cased where it was not).
void offer(check_finding* f, unsigned long line, const char* p,
           size_t keep, const std::string& keyword, const check_make& m,
           bool nested_ok) {
  f->args.resize(CHECK_MAKE_ARGS);
  f->args[CHECK_MAKE_VARIABLE] = bytes("", 0);
  f->args[CHECK_MAKE_TESTS_VARIABLE] = choice(false);
  f->args[CHECK_MAKE_OUTER] = bytes("", 0);
  f->args[CHECK_MAKE_INNER] = bytes("", 0);
  f->args[CHECK_MAKE_NESTED] = choice(false);
  if (!m.rewrite.empty() && m.inner.empty()) {
    const size_t size = line_size(p);
    f->fix = check_fix_replace(line, p, size, keep, size - keep,
                               keyword + m.rewrite);
    const size_t dollar = m.rewrite.find('$');
    if (dollar != std::string::npos && dollar <= 1) {
      const std::string rest = m.rewrite.substr(dollar + 1);
      f->args[CHECK_MAKE_VARIABLE] = bytes(rest.substr(0, rest.find(' ')));
      f->args[CHECK_MAKE_TESTS_VARIABLE] = choice(true);
    }
  } else if (!m.inner.empty() && nested_ok) {
    // Two blocks for one, with an '!endif' more: no rewrite of this line
    // alone says it, so the message tells and offers none.
    const std::string before(p, keep);
    f->args[CHECK_MAKE_OUTER] = bytes(before + keyword + m.rewrite);
    f->args[CHECK_MAKE_INNER] = bytes(before + keyword + m.inner);
    f->args[CHECK_MAKE_NESTED] = choice(true);
  }
}

// The line at `p` (read as `d`) with its keyword in lower case, where it
// was written otherwise: what the author meant.  `*lower` is the keyword.
bool lowered(const char* p, const cond_directive& d, std::string* lower,
             std::string* line) {
  if (!check_keyword_case(d.word, lower)) return false;
  const size_t letters = check_letters(d.word);
  line->assign(p, d.word);
  *line += *lower;
  line->append(d.word + letters, line_size(d.word + letters));
  return true;
}

}  // namespace

void check_rules::emit(check_finding f) {
  if ((config_.ignored & check_id_bit(f.id)) != 0) return;
  f.file = config_.file_name;
  pending_.push_back(std::move(f));
  ++reported_;
}

namespace {

// Keeps the findings it is given in `to`.
struct collect : check_sink {
  explicit collect(std::vector<check_finding>* t) : to(t) {}
  void take(const check_finding& f) override { to->push_back(f); }
  std::vector<check_finding>* to;
};

// What a line draws in the build of the rules that offer its fixes.
struct own_build : check_line_draws {
  own_build(const check_config* c, const cond_state* s) : config(c), state(s) {}
  const check_config* config;
  const cond_state* state;
  std::vector<check_finding> draws(unsigned long line,
                                   const std::string& text) override {
    // Alone, the build is every build checked; among several, what all of
    // them together draw is settled once every build has been read.
    const bool alone = config->seen != nullptr && !config->seen->several;
    static const std::vector<check_build> none;
    return check_line_findings({check_line_build{config, nullptr}}, none,
                               alone, *state, line, text);
  }
};

}  // namespace

void check_rules::hand_on() {
  if (settling_) {
    std::vector<check_finding*> found;
    for (check_finding& f : pending_) found.push_back(&f);
    own_build here(&config_, &state_);
    // The openers handed on before whose fixes were offered; an opener's
    // own fix is known once its line has been through the gate.
    std::vector<unsigned long> offered;
    for (meant_block& b : meant_) {
      if (b.by_fix && b.fixed) offered.push_back(b.line);
    }
    check_fix_gate(found, &here, offered);
    for (meant_block& b : meant_) {
      for (const check_finding& f : pending_)
        b.fixed = b.fixed || (b.by_fix && f.fix.line == b.line);
    }
  }
  for (const check_finding& f : pending_) sink_->take(f);
  pending_.clear();
}

std::vector<check_finding> check_line_findings(
    const std::vector<check_line_build>& builds,
    const std::vector<check_build>& given, bool across,
    const cond_state& state, unsigned long line, const std::string& text) {
  std::vector<check_finding> found;
  std::vector<check_seen> seen(builds.size());
  for (size_t b = 0; b < builds.size(); ++b) {
    seen[b].several = builds.size() > 1;
    seen[b].first = b == 0;
    check_config config = *builds[b].config;
    // The mark at the file's start is no part of the line's spelling.
    config.ignored = check_id_bit(CHECK_BYTE_ORDER_MARK);
    config.seen = across ? &seen[b] : nullptr;
    config.spec = nullptr;
    check_position at;
    at.line = line;
    check_listing listing(nullptr, 0, 0);
    std::vector<check_saved_env> saved;
    if (builds[b].build != nullptr) {
      // The build's names and variables put in place, as its run had them.
      check_build_enter(*builds[b].build, &saved);
      std::vector<check_finding> told_before;
      collect before(&told_before);
      check_rules names(config, state, at, &listing, &before);
      names.settling_ = false;
      names.define_names();
    }
    collect kept(&found);
    check_rules again(config, state, at, &listing, &kept);
    again.settling_ = false;
    again.line_start(text.c_str(), text.size(),
                     cond_read_keyword(text.c_str(), state.prefix), nullptr);
    again.flush();
    if (builds[b].build != nullptr) check_build_leave(&saved);
  }
  // The check across reads the "$" conditions the builds saw: a line with
  // none draws nothing there.
  bool tests_variable = false;
  for (const check_seen& s : seen) tests_variable = tests_variable || !s.env.empty();
  if (across && tests_variable) {
    for (check_finding& f : check_across(given, seen, state.comment))
      found.push_back(std::move(f));
  }
  return found;
}

namespace {

// What a line draws in every build checked and across them.
struct every_build : check_line_draws {
  every_build(const std::vector<check_line_build>* b,
              const std::vector<check_build>* g, const cond_state* s)
      : builds(b), given(g), state(s) {}
  const std::vector<check_line_build>* builds;
  const std::vector<check_build>* given;
  const cond_state* state;
  std::vector<check_finding> draws(unsigned long line,
                                   const std::string& text) override {
    return check_line_findings(*builds, *given, true, *state, line, text);
  }
};

}  // namespace

void check_fix_gate_builds(const std::vector<check_finding*>& findings,
                           const std::vector<check_line_build>& builds,
                           const std::vector<check_build>& given,
                           const cond_state& state) {
  every_build all(&builds, &given, &state);
  check_fix_gate(findings, &all);
}

void check_rules::define_names() {
  cond_names_clear();
  for (int i = 0; i < config_.def_count; ++i) {
    const char* name = config_.defs[i];
    const size_t size = strlen(name);
    // The very call qondel makes; its answer says whether the table was
    // already full.
    if (cond_define(name) == 0) {
      if (size > 0) {
        check_finding f = found(CHECK_TOO_MANY_NAMES, check_place{0, 0}, 0);
        f.args = {bytes(name, size)};
        emit(f);
      }
      continue;
    }
    if (size > static_cast<size_t>(COND_NAME_LEN)) {
      check_finding f = found(CHECK_ARG_TOO_LONG, check_place{0, 0}, 0);
      f.args = {bytes(name, size), count(size),
                bytes(name, static_cast<size_t>(COND_NAME_LEN))};
      emit(f);
    }
  }
  flush();
}

bool check_rules::long_line(const char* p, const cond_directive& d,
                            int written, bool first_directive) {
  check_long_line_form form;
  std::vector<std::string> lost;
  if (d.keyword != COND_KW_TEXT) {
    form = CHECK_LONG_DIRECTIVE_AFTER;
  } else if (cut_list_ != 0 && !(lost = words_after_cut(p)).empty()) {
    form = CHECK_LONG_WORDS_UNTESTED;
  } else if (first_directive && written) {
    form = CHECK_LONG_REST_WRITTEN;
  } else {
    // The output is the same as if the line were read whole.
    return false;
  }
  check_finding f = found(CHECK_LONG_LINE, check_place{at_.line, at_.line_offset + 1},
                          line_size(p));
  const size_t words = lost.size();
  f.args = {count(PIECE_MAX), count(at_.line_offset + 1),
            bytes(&state_.prefix, 1), count(form), choice(cut_list_ == '$'),
            check_arg::words(std::move(lost)), choice(words != 1),
            choice(first_directive && written)};
  emit(f);
  return true;
}

// The words of a def or "$" list in the piece `p` that follows the cut, as
// the filter would have read them had the line been read whole; the first
// one whole where the cut splits it.
std::vector<std::string> check_rules::words_after_cut(const char* p) const {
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

void check_rules::continued(check_place backslash, const char* p) {
  // make joins the line before to the next line it reads, and the
  // directive between them is never written.
  check_finding f = found(CHECK_CONTINUED_LINE, backslash, 1);
  f.args = {bytes(p, line_size(p))};
  f.notes = {check_note{at_.line, 1}};
  emit(f);
}

void check_rules::indented(const char* p) {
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
  f.fix = check_fix_replace(at_.line, p, line_size(p), 0,
                            static_cast<size_t>(q - p), "");
  emit(f);
}

void check_rules::directive(const char* p, const cond_directive& d,
                            const check_block* inner) {
  // The condition of an "if" or "elif", read once for every rule.
  const bool conditional = d.keyword == COND_KW_IF || d.keyword == COND_KW_ELIF;
  const cond_condition c =
      conditional ? cond_read_condition(d.after) : cond_condition();
  const bool misread =
      d.keyword == COND_KW_TEXT || d.keyword == COND_KW_UNKNOWN ||
      d.keyword == COND_KW_EL_OTHER ||
      (conditional && c.word == COND_WORD_UNKNOWN);
  std::string lower;
  std::string fixed;
  if (misread && lowered(p, d, &lower, &fixed)) {
    const size_t letters = check_letters(d.word);
    const cond_directive e = cond_read_keyword(fixed.c_str(), state_.prefix);
    // What qondel does with the line: the form of the message.
    const check_case_reading what =
        d.keyword == COND_KW_TEXT        ? CHECK_CASE_PLAIN_TEXT
        : d.keyword == COND_KW_UNKNOWN   ? CHECK_CASE_UNKNOWN_KEYWORD
        : d.keyword == COND_KW_EL_OTHER  ? CHECK_CASE_UNKNOWN_EL
                                         : CHECK_CASE_UNKNOWN_CONDITION;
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
        f.args = {count(CHECK_MAKE_IN_CASE), bytes(p, line_size(p)),
                  count(what), bytes("", 0)};
        offer(&f, at_.line, p, keep, std::string(e.word, e.after), m,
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
      f.fix = check_fix_replace(at_.line, p, line_size(p), keep, letters, lower);
    emit(f);
    return;
  }
  keyword(p, d, c, inner);
}

void check_rules::keyword(const char* p, const cond_directive& d,
                          const cond_condition& c, const check_block* inner) {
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
      condition(p, d, c);
      break;
    case COND_KW_ELSE:
    case COND_KW_ENDIF: {
      const char* rest = skip_blanks(d.after);
      if (*rest == '\0' || *rest == '\n' || *rest == state_.comment) break;
      check_finding f = found(CHECK_EXTRA_TEXT, at(p, rest), line_size(rest));
      if (d.keyword == COND_KW_ELSE && strncmp(d.after, "if", 2) == 0) {
        const char* cond = skip_blanks(d.after + 2);
        f.args = {count(CHECK_EXTRA_ELSEIF),
                  bytes(p, static_cast<size_t>(d.after + 2 - p)),
                  bytes(cond, line_size(cond))};
        // "elseif" made "elif", where qondel reads the condition after it.
        std::string elif(p, d.word);
        elif += "elif";
        elif.append(d.after + 2, line_size(d.after + 2));
        const cond_directive e = cond_read_keyword(elif.c_str(), state_.prefix);
        if (cond_read_condition(e.after).word != COND_WORD_UNKNOWN)
          f.fix = check_fix_replace(at_.line, p, line_size(p),
                                    static_cast<size_t>(d.word - p),
                                    static_cast<size_t>(d.after + 2 - d.word),
                                    "elif");
      } else {
        f.args = {count(CHECK_EXTRA_AFTER), bytes("", 0),
                  bytes(rest, line_size(rest)),
                  choice(d.keyword != COND_KW_ELSE),
                  bytes(&state_.comment, 1)};
        // The text made a comment, which qondel ignores alike; text glued
        // to the keyword ("!endiffy") may be a misspelling, and gets none.
        if (rest != d.after)
          f.fix = check_fix_replace(at_.line, p, line_size(p),
                                    static_cast<size_t>(rest - p), 0,
                                    std::string(1, state_.comment) + " ");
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
        f.fix = check_fix_replace(at_.line, p, line_size(p),
                                  static_cast<size_t>(d.word - p), n, meant);
        emit(f);
      } else if (inner != nullptr) {
        const check_block& b = *inner;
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

void check_rules::condition(const char* p, const cond_directive& d,
                            const cond_condition& c) {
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
    check_make_reading does;
    check_arg read = bytes("", 0);
    if (word == 0) {
      does = is_if ? CHECK_MAKE_IF_UNCHANGED : CHECK_MAKE_ELIF_UNCHANGED;
    } else if (word == 'd') {
      std::vector<std::string> words;
      for (const char* w = c.list; (w = cond_def_word(w, state_.comment)) != nullptr;) {
        const char* e = cond_def_word_end(w, state_.comment);
        words.push_back(std::string(w, e));
        w = e;
      }
      does = words.empty()        ? CHECK_MAKE_NO_NAME
             : words.size() == 1  ? CHECK_MAKE_ONE_NAME
             : c.negated          ? CHECK_MAKE_NO_NAME_DEFINED
                                  : CHECK_MAKE_ANY_NAME;
      read = check_arg::words(words);
    } else {
      does = CHECK_MAKE_TESTS;
      read = bytes(c.list, word_size(c.list));
    }
    check_finding f = found(CHECK_MAKE_EXPRESSION, at(p, d.after),
                            line_size(d.after));
    f.args = {count(CHECK_MAKE_SYNTAX), bytes(p, line_size(p)), count(does),
              read};
    offer(&f, at_.line, p, static_cast<size_t>(d.word - p),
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
        f.fix = check_fix_replace(at_.line, p, line_size(p),
                                  static_cast<size_t>(d.after - p),
                                  static_cast<size_t>(t - d.after), "");
    }
    emit(f);
  }
  if (word == 'd') def_list(p, c, d);
  if (word == '$') env_list(p, c);
}

void check_rules::def_list(const char* p, const cond_condition& c,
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
        listing_->tested(at_.line, 'd', reinterpret_cast<const char*>(cond_names[i] + 1),
                  cond_names[i][0], i);
      } else {
        const size_t n = static_cast<size_t>(e - w);
        listing_->tested(at_.line, 'd', w, n, -1);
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
      f.fix = check_fix_replace(at_.line, p, size, n_at, c.negated ? 1 : 0,
                                c.negated ? "" : "n");
      check_fix_merge(&f.fix, check_fix_replace(at_.line, p, size,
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

void check_rules::env_list(const char* p, const cond_condition& c) {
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
    listing_->tested(at_.line, '$', word, strlen(word), -1);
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
            at_.line, p, line_size(p), static_cast<size_t>(q - p), n,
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
              count(name_too_long ? (c.negated ? CHECK_TOO_LONG_NAME_NEGATED
                                               : CHECK_TOO_LONG_NAME)
                                  : (c.negated ? CHECK_TOO_LONG_PATTERN_NEGATED
                                               : CHECK_TOO_LONG_PATTERN))};
    emit(f);
  }
}


void check_rules::env_seen(const char* p, const cond_condition& c,
                           const char* name_end) {
  if (config_.seen == nullptr) return;
  const char comment = state_.comment;
  check_env_seen e;
  e.line = at_.line;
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
          m.fix = check_fix_replace(at_.line, p, line_size(p),
                                    static_cast<size_t>(q - p), n, miss.fixed);
        e.misses.push_back(m);
      }
      q = after;
    }
  }
  if (config_.seen->several || (!e.matched && !e.explained && !e.misses.empty()))
    config_.seen->env.push_back(std::move(e));
}

void check_rules::line_start(const char* p, size_t size,
                             const cond_directive& d,
                             const check_block* inner) {
  explained_ = false;
  cut_list_ = 0;
  if (at_.line == 1 && size >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
    check_finding f = found(CHECK_BYTE_ORDER_MARK, check_place{1, 1}, 3);
    f.args = {choice(p[3] == state_.prefix), bytes(p + 3, line_size(p + 3))};
    emit(f);
  }
  if (p[0] == state_.prefix) {
    directive(p, d, inner);
  } else if (p[0] == ' ' || p[0] == '\t') {
    indented(p);
  }
  if (settling_) meant(p, d);
}

void check_rules::meant(const char* p, const cond_directive& d) {
  if (meant_closed_) {
    meant_closed_ = false;
    if (meant_deeper_ != 0) {
      --meant_deeper_;
    } else if (!meant_.empty()) {
      meant_.pop_back();
    }
  }
  // Only a line that holds the directive character first, maybe after
  // blanks, may be a directive as meant.
  if (*skip_blanks(p) != state_.prefix) return;
  // The line as its fixes so far make it: what its author meant.
  bool fixed = false;
  for (const check_finding& f : pending_) fixed = fixed || f.fix.line == at_.line;
  const bool read =
      p[0] == state_.prefix &&
      (d.keyword == COND_KW_IF || d.keyword == COND_KW_ELIF ||
       d.keyword == COND_KW_ELSE || d.keyword == COND_KW_ENDIF);
  cond_directive m = d;
  std::string line;
  // A directive qondel reads, and that no fix rewrites, is meant as read:
  // most lines, read again for nothing otherwise.
  if (fixed || !read) {
    check_fix fix;
    for (const check_finding& f : pending_) {
      if (f.fix.line == at_.line) check_fix_merge(&fix, f.fix);
    }
    // A keyword in upper case with no fix is the directive it names still.
    std::string lower;
    if (fix.line != 0) {
      line = check_fix_applied(fix);
    } else if (p[0] != state_.prefix || !lowered(p, d, &lower, &line)) {
      line.assign(p, line_size(p));
    }
    m = cond_read_keyword(line.c_str(), state_.prefix);
  }
  const bool conditional = m.keyword == COND_KW_IF || m.keyword == COND_KW_ELIF;
  const bool branch = m.keyword == COND_KW_ELSE || m.keyword == COND_KW_ELIF;
  if (!conditional && !branch && m.keyword != COND_KW_ENDIF) return;
  // Does qondel read the line as that directive as it stands?  ("!else"
  // and "!elif" are one: a fix may make either of the other.)
  const bool same = d.keyword == m.keyword ||
                    (branch && (d.keyword == COND_KW_ELSE || d.keyword == COND_KW_ELIF));
  const bool as_is =
      p[0] == state_.prefix && same &&
      ((d.keyword != COND_KW_IF && d.keyword != COND_KW_ELIF) ||
       cond_read_condition(d.after).word != COND_WORD_UNKNOWN);
  if (m.keyword == COND_KW_IF) {
    if (meant_deeper_ != 0 || meant_.size() >= static_cast<size_t>(COND_MAX_DEPTH)) {
      ++meant_deeper_;
    } else {
      meant_.push_back(meant_block{at_.line, !as_is, false});
    }
    return;
  }
  if (meant_deeper_ == 0 && !meant_.empty() && meant_.back().by_fix && !as_is) {
    // The line closes or continues its block only by its fix, a block
    // whose opener qondel reads only by its own.
    for (check_finding& f : pending_) {
      if (f.fix.line != at_.line) continue;
      f.fix.opener = meant_.back().line;
      f.fix.closes = m.keyword == COND_KW_ENDIF;
    }
  }
  // The block is closed once this line has been through the gate, which
  // asks whether its opener's fix was offered.
  meant_closed_ = m.keyword == COND_KW_ENDIF;
}

void check_rules::stray(const char* p, const cond_directive& d,
                        const check_place* unopened) {
  const size_t n = static_cast<size_t>(d.after - p) + word_size(d.after);
  check_finding f = found(CHECK_STRAY_DIRECTIVE, at(p, p), n);
  f.args = {bytes(p, n)};
  if (unopened != nullptr)
    f.notes.push_back(check_note{unopened->line, unopened->column});
  emit(f);
}

void check_rules::dead_branch(const char* p, const cond_directive& d,
                              check_place els) {
  const size_t n = static_cast<size_t>(d.after - p) + word_size(d.after);
  check_finding f = found(CHECK_DEAD_BRANCH, at(p, p), n);
  f.args = {bytes(p, n)};
  f.notes = {check_note{els.line, els.column}};
  emit(f);
}

void check_rules::text_byte(check_place where, unsigned long form) {
  check_finding f = found(CHECK_TEXT_BYTES, where, 1);
  f.args = {count(form)};
  emit(f);
}

void check_rules::input_end(const std::vector<check_block>& open,
                            unsigned long depth_count, check_place depth_first,
                            unsigned long depth_strays) {
  for (const check_block& b : open) emit(found(CHECK_OPEN_BLOCK, b.opened, 0));
  if (depth_count != 0) {
    check_finding f = found(CHECK_DEPTH_LIMIT, depth_first, 0);
    f.args = {count(static_cast<unsigned long>(COND_MAX_DEPTH) + 1),
              count(depth_count), choice(depth_count > 1),
              count(depth_strays),
              // None left over, one, or several.
              count(depth_strays < 2 ? depth_strays : 2)};
    emit(f);
  }
  for (int i = 0; i < COND_MAX_NAMES && cond_names[i][0] != 0; ++i) {
    // A name defined twice is used through its first entry: nothing is
    // said of the later ones.
    bool earlier = false;
    for (int j = 0; j < i; ++j)
      earlier = earlier || memcmp(cond_names[i], cond_names[j], COND_ENTRY_SIZE) == 0;
    if (used_[i] || earlier) continue;
    check_finding f = found(CHECK_UNUSED_NAME, check_place{0, 0}, 0);
    const std::string name(reinterpret_cast<const char*>(cond_names[i] + 1),
                           cond_names[i][0]);
    f.args = {bytes(name), count(CHECK_UNUSED_NO_HINT), bytes("", 0),
              bytes("", 0)};
    for (const std::string& w : def_words_) {
      if (check_near_def(name, w)) {
        f.args[1] = count(CHECK_UNUSED_NEAR_NAME);
        f.args[2] = bytes(w);
        break;
      }
    }
    // A name right after VAR=VALUE in the build's words: maybe the tail
    // of a value with a blank that was not quoted, such as the words of a
    // folder's name; those hold lower-case letters, where names of builds
    // by habit do not.
    bool lower = false;
    for (char ch : name) lower = lower || (ch >= 'a' && ch <= 'z');
    const check_build* spec = lower ? config_.spec : nullptr;
    for (size_t k = 0; spec != nullptr && k < spec->names.size(); ++k) {
      const std::string& before = spec->after_setting[k];
      if (before.empty() || before.find('"') != std::string::npos ||
          spec->names[k].compare(0, name.size(), name) != 0 ||
          f.args[1].number != CHECK_UNUSED_NO_HINT)
        continue;
      const size_t eq = before.find('=');
      f.args[1] = count(CHECK_UNUSED_VALUE_TAIL);
      f.args[2] = bytes(before);
      f.args[3] = bytes(before.substr(0, eq + 1) + "\"" + before.substr(eq + 1) +
                        " " + spec->names[k] + "\"");
    }
    emit(f);
  }
  flush();
}
