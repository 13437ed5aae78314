#include "check/checker.h"

#include <assert.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "check/directive.h"
#include "check/raw_watch.h"
#include "check/report.h"
#include "cond/cond.h"
#include "cond/internal.h"
#include "platform/platform.h"
#include "text/conventions.h"

namespace {

// Input storage: a whole piece and the rest of a line handed on at once;
// the watch hands on at most one line per read.
const size_t kInStorage = 64 * 1024 + 2 * LINE_SIZE;
// Bytes of a variable's value shown by --names; the rest is cut.
const size_t kValueMax = 200;

unsigned char in_storage[kInStorage];
raw_watch watch;

// Bytes of a word at `p`: up to a byte of 0x20 or below.
size_t word_size(const char* p) {
  size_t n = 0;
  while (static_cast<unsigned char>(p[n]) > 0x20) ++n;
  return n;
}

// Bytes of `p` up to its LF or NUL.
size_t line_size(const char* p) {
  size_t n = 0;
  while (p[n] != '\0' && p[n] != '\n') ++n;
  return n;
}

// The first entry of the name table that holds exactly these bytes, or -1.
int defined_index(const char* name, size_t size) {
  for (int i = 0; i < COND_MAX_NAMES && cond_names[i][0] != 0; ++i) {
    if (static_cast<size_t>(cond_names[i][0]) == size &&
        memcmp(cond_names[i] + 1, name, size) == 0)
      return i;
  }
  return -1;
}

const char* skip_blanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

struct block {
  unsigned long opened;     // line of the directive that opened it
  unsigned long else_line;  // line of its else, or 0
};

struct tested {
  unsigned long line;  // where it is first tested
  char kind;           // 'd' a def name, '$' a variable
  std::string name;
};

class Checker {
 public:
  Checker(const check_config& config, check_out* out, check_sink* sink)
      : config_(config), out_(out), sink_(sink) {
    tool_state_init(&state_);
  }

  void define_names();
  void piece(const char* p, size_t size);
  void finish(bool complete);
  int reported() const { return reported_; }

 private:
  // Starts a finding about the template; false when it is ignored.
  bool start(check_id id, unsigned long line);
  // Starts a finding about the command line.
  bool start_args(check_id id);
  void done(check_id id);
  void say(const char* text) { found_.message += text; }
  void quote(const char* text, size_t size) {
    check_append_quoted(&found_.message, text, size);
  }
  void number(unsigned long n) { check_append_number(&found_.message, n); }

  void row(const char* p, size_t size, cond_outcome o);
  void spelling(const char* p, const check_directive& d);
  void condition(const char* p, const check_directive& d);
  void blocks(const char* p, const check_directive& d, cond_outcome o);
  void end_line();
  void raw_events(unsigned long through);
  void note_name(char kind, const char* name, size_t size);
  void list_names();
  // The directive's first word with the directive character ("!elsif").
  void quote_keyword(const char* p, const check_directive& d) {
    quote(p, static_cast<size_t>(d.word - p) + word_size(d.word));
  }

  const check_config& config_;
  check_out* out_;
  check_sink* sink_;
  check_finding found_;  // the finding being told
  cond_state state_;
  int reported_ = 0;
  unsigned long line_ = 1;
  size_t piece_index_ = 0;  // of the current line
  bool nul_ = false;        // the current line holds a NUL
  std::vector<block> blocks_;
  bool used_[COND_MAX_NAMES] = {};
  std::vector<tested> tested_;
  std::map<std::string, size_t> tested_index_;
};

bool Checker::start(check_id id, unsigned long line) {
  if (config_.ignored & check_id_bit(id)) return false;
  found_ = check_finding{line, 0, id, std::string(), {}, config_.build};
  return true;
}

bool Checker::start_args(check_id id) { return start(id, 0); }

void Checker::done(check_id) {
  sink_->finding(found_);
  ++reported_;
}

void Checker::define_names() {
  for (int i = 0; i < config_.def_count; ++i) {
    const char* name = config_.defs[i];
    const size_t size = strlen(name);
    // The very call qondel makes; its answer says whether the table was
    // already full.
    if (cond_define(name) == 0) {
      if (size > 0 && start_args(CHECK_TOO_MANY_NAMES)) {
        say("more than ten names: qondel ignores ");
        quote(name, size);
        done(CHECK_TOO_MANY_NAMES);
      }
      continue;
    }
    if (size > static_cast<size_t>(COND_NAME_LEN) &&
        start_args(CHECK_ARG_TOO_LONG)) {
      say("the name ");
      quote(name, size);
      say(" is ");
      number(size);
      say(" bytes long: qondel cuts it to ");
      quote(name, COND_NAME_LEN);
      done(CHECK_ARG_TOO_LONG);
    }
  }
}

void Checker::row(const char* p, size_t size, cond_outcome o) {
  check_out_number(out_, line_, 6);
  check_out_str(out_, (o & COND_WRITTEN) ? " + " : cond_consumed(o) ? " = " : " - ");
  check_out_bytes(out_, p, p[size - 1] == '\n' ? size - 1 : size);
  check_out_eol(out_);
}

void Checker::piece(const char* p, size_t size) {
  if (piece_index_ == 1 && start(CHECK_LONG_LINE, line_)) {
    say("line longer than ");
    number(PIECE_MAX);
    say(" bytes: qondel reads it in pieces and decides each by itself");
    if (p[0] == state_.prefix)
    {
      say("; the piece from byte ");
      number(PIECE_MAX + 1);
      say(" on starts with '");
      found_.message += state_.prefix;
      say("' and is read as a directive");
    }
    done(CHECK_LONG_LINE);
  }
  if (memchr(p, '\0', size) != nullptr) nul_ = true;
  // The directive as spelt, looked at in every region: in another build the
  // region is live.
  const check_directive d = check_directive_of(p, state_);
  spelling(p, d);
  // What qondel's own run does with it.
  const cond_outcome o = cond_decide(p, &state_);
  if (config_.explain) row(p, size, o);
  sink_->piece(line_, p, size,
               (o & COND_WRITTEN) ? '+' : cond_consumed(o) ? '=' : '-',
               state_.depth);
  blocks(p, d, o);
  if (p[size - 1] == '\n') {
    end_line();
  } else {
    ++piece_index_;
  }
}

void Checker::spelling(const char* p, const check_directive& d) {
  const bool misread = d.kind == KW_PLAIN || d.kind == KW_UNKNOWN ||
                       d.kind == KW_EL_OTHER ||
                       ((d.kind == KW_IF || d.kind == KW_ELIF) && !d.known);
  if (misread) {
    const size_t k = check_keyword_case(d.word);
    if (k != 0) {
      if (start(CHECK_KEYWORD_CASE, line_)) {
        say("keywords are lower case: qondel does not read ");
        quote(p, static_cast<size_t>(d.word - p) + k);
        say(" as ");
        char low[16];
        size_t n = 0;
        low[n++] = state_.prefix;
        for (size_t i = 0; i < k && n < sizeof low; ++i)
          low[n++] = check_lower(d.word[i]);
        quote(low, n);
        say(d.kind == KW_PLAIN     ? " and takes the line for plain text"
            : d.kind == KW_UNKNOWN ? " and passes the line on unchanged"
            : d.kind == KW_EL_OTHER ? " but as an unknown 'el' keyword"
                                    : " and knows no condition in it");
        done(CHECK_KEYWORD_CASE);
      }
      return;
    }
  }
  switch (d.kind) {
    case KW_EL_OTHER:
      if (start(CHECK_UNKNOWN_EL, line_)) {
        quote_keyword(p, d);
        say(" is neither '!else' nor '!elif': qondel ends a live branch with "
            "it but never selects one (where it could, the line is written "
            "unchanged)");
        done(CHECK_UNKNOWN_EL);
      }
      break;
    case KW_IF:
    case KW_ELIF:
      if (d.known) {
        condition(p, d);
        break;
      }
      if (start(CHECK_UNKNOWN_CONDITION, line_)) {
        const char* t = skip_blanks(d.after);
        say("qondel knows no condition word ");
        quote(d.after, static_cast<size_t>(t - d.after) + word_size(t));
        say(d.kind == KW_IF
                ? ": where it reads this line it writes it unchanged and opens "
                  "no block"
                : ": where it reads this line it writes it unchanged and "
                  "selects nothing");
        if (t != d.after) {
          // The same line without the blanks after the keyword.
          std::string fixed(p, d.after);
          fixed.append(t, line_size(t));
          if (check_directive_of(fixed.c_str(), state_).known) {
            say(" (no blank may stand before the condition word: ");
            quote(fixed.data(), fixed.size());
            say(")");
          }
        }
        done(CHECK_UNKNOWN_CONDITION);
      }
      break;
    case KW_ELSE:
    case KW_ENDIF: {
      const char* rest = skip_blanks(d.after);
      if (*rest == '\0' || *rest == '\n' || *rest == state_.comment) break;
      if (!start(CHECK_EXTRA_TEXT, line_)) break;
      if (d.kind == KW_ELSE && strncmp(d.after, "if", 2) == 0) {
        const char* cond = skip_blanks(d.after + 2);
        quote_keyword(p, d);
        say(" is read as '!else': the condition ");
        quote(cond, line_size(cond));
        say(" is ignored");
        std::string elif(p, d.word);
        elif += "elif";
        elif.append(d.after + 2, line_size(d.after + 2));
        if (check_directive_of(elif.c_str(), state_).known) {
          say(" (did you mean ");
          quote(elif.data(), elif.size());
          say("?)");
        }
      } else {
        say("qondel reads this as ");
        say(d.kind == KW_ELSE ? "'!else'" : "'!endif'");
        say(" and ignores ");
        quote(rest, line_size(rest));
        say(" after it (a comment there starts with '");
        found_.message += state_.comment;
        say("')");
      }
      done(CHECK_EXTRA_TEXT);
      break;
    }
    default:
      break;
  }
}

void Checker::condition(const char* p, const check_directive& d) {
  if (d.condition == 'd') {
    size_t words = 0;
    check_each_def_word(d.list, state_.comment, [&](const char* w, size_t n) {
      ++words;
      note_name('d', w, n);
      if (n > static_cast<size_t>(COND_NAME_LEN) &&
          start(CHECK_NAME_TOO_LONG, line_)) {
        say("the name ");
        quote(w, n);
        say(" is ");
        number(n);
        say(" bytes long, but qondel cuts defined names to ");
        number(COND_NAME_LEN);
        say(" bytes: it never matches");
        done(CHECK_NAME_TOO_LONG);
      }
    });
    if (words == 0 && start(CHECK_EMPTY_CONDITION, line_)) {
      quote(p, static_cast<size_t>(d.list - p));
      say(d.negated ? " lists no name: it always holds"
                    : " lists no name: it never holds");
      done(CHECK_EMPTY_CONDITION);
    }
  } else if (d.condition == '$') {
    const check_env_words w = check_env_words_of(d.list, state_.comment);
    if (w.has_name) note_name('$', w.name, strlen(w.name));
    if (w.too_long != nullptr && start(CHECK_WORD_TOO_LONG, line_)) {
      const size_t n = word_size(w.too_long);
      say(w.too_long_is_name ? "the variable name " : "the pattern ");
      quote(w.too_long, n);
      say(" is ");
      number(n);
      say(" bytes long, but qondel reads at most ");
      number(COND_WORD_SIZE - 1);
      say(w.too_long_is_name
              ? ": the condition is false"
              : ": the condition is false unless an earlier pattern matched");
      done(CHECK_WORD_TOO_LONG);
    }
  }
}

void Checker::blocks(const char* p, const check_directive& d, cond_outcome o) {
  switch (o) {
    case COND_IF_SELECTS:
    case COND_IF_SKIPS:
    case COND_IF_UNREAD:
      blocks_.push_back(block{line_, 0});
      break;
    case COND_END:
      blocks_.pop_back();
      break;
    case COND_STRAY:
      if (start(CHECK_STRAY_DIRECTIVE, line_)) {
        quote_keyword(p, d);
        say(" with no open block: qondel writes it unchanged");
        done(CHECK_STRAY_DIRECTIVE);
      }
      break;
    case COND_DEPTH_LIMIT:
      if (start(CHECK_DEPTH_LIMIT, line_)) {
        say("this would open block ");
        number(static_cast<unsigned long>(COND_MAX_DEPTH) + 1);
        say(": qondel writes the line unchanged and opens no block, so its "
            "'!endif' closes the enclosing block");
        done(CHECK_DEPTH_LIMIT);
      }
      break;
    default:
      if ((d.kind == KW_ELSE || d.kind == KW_ELIF) && !blocks_.empty()) {
        block& b = blocks_.back();
        if (b.else_line != 0) {
          if (start(CHECK_DEAD_BRANCH, line_)) {
            quote_keyword(p, d);
            say(" comes after this block's '!else' on line ");
            number(b.else_line);
            say(": it can never be chosen");
            done(CHECK_DEAD_BRANCH);
          }
        } else if (d.kind == KW_ELSE) {
          b.else_line = line_;
        }
      }
      break;
  }
  assert(blocks_.size() == static_cast<size_t>(state_.depth));
}

void Checker::raw_events(unsigned long through) {
  size_t taken = 0;
  for (const raw_event& e : watch.events) {
    if (e.line > through) break;
    ++taken;
    if (!start(CHECK_TEXT_BYTES, e.line)) continue;
    say(e.kind == RAW_STRAY_CR
            ? "a CR that ends no line: qondel drops it"
            : "a Ctrl-Z ends the input here: qondel ignores everything after it");
    done(CHECK_TEXT_BYTES);
  }
  watch.events.erase(watch.events.begin(),
                     watch.events.begin() + static_cast<long>(taken));
}

void Checker::end_line() {
  if (nul_ && start(CHECK_TEXT_BYTES, line_)) {
    say("a NUL byte: qondel writes it but decides the line by the bytes "
        "before it");
    done(CHECK_TEXT_BYTES);
  }
  raw_events(line_);
  nul_ = false;
  piece_index_ = 0;
  ++line_;
}

void Checker::note_name(char kind, const char* name, size_t size) {
  // A name defined twice is used through its first entry; finish() says
  // nothing of the later ones.
  if (kind == 'd') {
    const int i = defined_index(name, size);
    if (i >= 0) used_[i] = true;
  }
  if (!config_.names) return;
  std::string key(1, kind);
  key.append(name, size);
  if (tested_index_.count(key) != 0) return;
  tested_index_[key] = tested_.size();
  tested_.push_back(tested{line_, kind, std::string(name, size)});
}

void Checker::list_names() {
  for (const tested& t : tested_) {
    check_out_number(out_, t.line, 6);
    check_out_str(out_, t.kind == 'd' ? " def " : " $");
    check_out_bytes(out_, t.name.data(), t.name.size());
    check_out_str(out_, ": ");
    if (t.kind == 'd') {
      if (defined_index(t.name.data(), t.name.size()) >= 0) {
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
  // A last line without LF, and what the raw input still held.
  if (piece_index_ != 0 || nul_) end_line();
  raw_events(static_cast<unsigned long>(-1));
  if (!complete) return;
  for (const block& b : blocks_) {
    if (start(CHECK_OPEN_BLOCK, b.opened)) {
      say("this block is still open at the end of the input: its '!endif' "
          "is missing (qondel closes nothing and says nothing)");
      done(CHECK_OPEN_BLOCK);
    }
  }
  for (int i = 0; i < COND_MAX_NAMES && cond_names[i][0] != 0; ++i) {
    bool earlier = false;
    for (int j = 0; j < i; ++j)
      earlier = earlier || memcmp(cond_names[i], cond_names[j], COND_ENTRY_SIZE) == 0;
    if (used_[i] || earlier || !start_args(CHECK_UNUSED_NAME)) continue;
    say("the name ");
    quote(reinterpret_cast<const char*>(cond_names[i] + 1), cond_names[i][0]);
    say(" is in no def list of the template");
    done(CHECK_UNUSED_NAME);
  }
  if (config_.names) list_names();
}

}  // namespace

const char* check_one(const check_config& config, raw_read_fn read,
                      error_text_fn why, check_out* out, check_sink* sink) {
  Checker checker(config, out, sink);
  checker.define_names();
  raw_watch_start(&watch, read);
  text_in in;
  text_in_open(&in, raw_watch_read, why, in_storage, sizeof in_storage);
  const char* piece;
  size_t size;
  while ((size = text_in_next(&in, &piece)) != 0) checker.piece(piece, size);
  checker.finish(in.error == nullptr);
  return in.error;
}

namespace {

// Findings as message lines, as they come.
class TextSink : public check_sink {
 public:
  TextSink(const char* file_name, check_out* err)
      : file_name_(file_name), err_(err) {}
  void piece(unsigned long, const char*, size_t, char, int) override {}
  void finding(const check_finding& f) override {
    std::string text;
    check_format_finding(&text, file_name_, f, nullptr, err_->eol);
    check_out_bytes(err_, text.data(), text.size());
    ++count;
  }
  unsigned long count = 0;

 private:
  const char* file_name_;
  check_out* err_;
};

}  // namespace

int check_run(const check_config& config, raw_read_fn read, error_text_fn why,
              check_out* out, check_out* err) {
  TextSink sink(config.file_name, err);
  const char* error = check_one(config, read, why, out, &sink);
  int status = sink.count != 0 ? CHECK_STATUS_FOUND : CHECK_STATUS_CLEAN;
  if (check_out_flush_or_tell(out, err) != 0) status = CHECK_STATUS_FAILED;
  if (error != nullptr) {
    check_out_str(err, "qondel-check: read error: ");
    check_out_str(err, error);
    check_out_eol(err);
    status = CHECK_STATUS_FAILED;
  }
  check_out_flush(err);
  return status;
}
