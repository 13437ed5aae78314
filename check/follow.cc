#include "check/follow.h"

#include <assert.h>
#include <string.h>

#include "check/messages.h"
#include "cond/reader.h"
#include "reduce/decide.h"
#include "text/filter_runs.h"

namespace {

const char* skip_blanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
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

}  // namespace

void check_follow::piece(const char* p, size_t size, cond_outcome o,
                         const cond_directive& d) {
  const cond_state before = before_;
  before_ = state_;
  const int written = o & COND_WRITTEN;
  const char mark = written ? '+' : cond_consumed(o) ? '=' : '-';
  if (listing_->explain()) listing_->row(at_.line, p, size, mark);
  if (config_.marks != nullptr) config_.marks->piece(at_.line, p, size, mark, state_.depth);
  if (piece_index_ == 0) {
    first_directive_ = d.keyword != COND_KW_TEXT;
    rules_.line_start(p, size, d,
                      before.depth > 0 ? &blocks_.back() : nullptr);
    if (continued_.line != 0 && cond_consumed(o)) rules_.continued(continued_, p);
    continued_ = check_place{0, 0};
    if (d.keyword == COND_KW_TEXT) text_lines(1, written);
  } else if (!long_told_) {
    long_told_ = rules_.long_line(p, d, written, first_directive_);
  }
  // Only a directive opens, closes or branches a block.
  if (d.keyword != COND_KW_TEXT) blocks(p, d, o);
  if (config_.seen != nullptr && config_.seen->several && config_.seen->first &&
      !config_.seen->kept_whole) {
    const bool long_piece =
        piece_index_ > 0 || (size == PIECE_MAX && p[size - 1] != '\n');
    if (o == COND_DEPTH_LIMIT || reduce::keeps_block(p, long_piece, before.depth))
      config_.seen->kept_whole = true;
  }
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
    at_.line_offset += static_cast<unsigned long>(size);
  } else if (nul_column_ == 0 && watch_.events.empty() && piece_index_ == 0) {
    // The common line: nothing to tell at its end.
    saw_lf_ = true;
    ++at_.line;
  } else {
    saw_lf_ = true;
    end_line();
  }
  if (p[size - 1] == '\n') rules_.flush();
}

void check_follow::run(const unsigned char* text, size_t n, int written,
                       check_run_counts* counts) {
  unsigned long plain = 0;  // lines that need nothing but counting
  const char* p = reinterpret_cast<const char*>(text);
  const char* const end = p + n;
  while (p < end) {
    if (piece_index_ == 0 && watch_.events.empty()) {
      // Up to a line that may be an indented directive, the lines are
      // only counted.
      const char* stop;
      unsigned long lines;
      if (counts != nullptr && counts->taking &&
          counts->next < counts->stretches.size() &&
          counts->stretches[counts->next].from == p) {
        stop = counts->stretches[counts->next].stop;
        lines = counts->stretches[counts->next].lines;
        ++counts->next;
      } else {
        stop = indented_start(p, end, state_.prefix);
        lines = raw_count_lf(reinterpret_cast<const unsigned char*>(p),
                             static_cast<size_t>(stop - p));
        if (counts != nullptr && !counts->taking)
          counts->stretches.push_back(check_run_counts::stretch{p, stop, lines});
      }
      if (lines != 0) saw_lf_ = true;
      plain += lines;
      at_.line += lines;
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
      cond_directive read;
      const cond_outcome o = cond_decide_read(one, &unchanged, &read);
      piece(one, body + 1, o, read);
    } else {
      // A plain line counted by itself: what the raw watch found ahead
      // is told as its line ends.
      ++plain;
      saw_lf_ = true;
      if (nul_column_ == 0 && watch_.events.empty()) {
        ++at_.line;
      } else {
        end_line();
      }
    }
    p = lf + 1;
  }
  if (plain != 0 && config_.marks != nullptr)
    config_.marks->counted(written ? '+' : '-', plain);
  text_lines(plain, written);
  // The run's last line, when written with a '\\' before its line end
  // (an LF or a CR LF): make joins the next line to it.
  if (n == 0) return;
  const char* last = reinterpret_cast<const char*>(text);
  continued_ = check_place{0, 0};
  size_t k = n >= 2 ? n - 2 : 0;
  if (k > 0 && last[k] == '\r') --k;
  if (written && n >= 2 && last[k] == '\\') {
    size_t start = k;
    while (start > 0 && last[start - 1] != '\n') --start;
    continued_ = check_place{at_.line - 1, static_cast<unsigned long>(k - start) + 1};
  }
}

void check_follow::open_branch(unsigned long line, long parent, bool constant,
                               const char* condition) {
  // Branches matter only to several builds together.
  if (config_.seen == nullptr || !config_.seen->several) return;
  std::vector<check_branch_seen>& all = config_.seen->branches;
  branch_ = static_cast<long>(all.size());
  all.emplace_back();
  check_branch_seen& b = all.back();
  b.line = line;
  b.parent = parent;
  b.lines = 0;
  b.written = 0;
  b.constant = constant;
  b.tests = condition != nullptr;
  if (condition != nullptr && config_.seen->first) b.condition = condition;
}

void check_follow::close_branch() {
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

void check_follow::text_lines(unsigned long lines, int written) {
  if (config_.seen == nullptr || branch_ < 0 || lines == 0) return;
  check_branch_seen& b = config_.seen->branches[static_cast<size_t>(branch_)];
  b.lines += lines;
  if (written) b.written += lines;
}

void check_follow::blocks(const char* p, const cond_directive& d, cond_outcome o) {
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
      open_branch(at_.line, branch_, never, d.after);
      blocks_.push_back(check_block{at(p, p), check_place{0, 0}, branch_, always});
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
        if (d.keyword == COND_KW_ENDIF && !unopened_.empty()) {
          const check_place unopened = unopened_.back();
          unopened_.pop_back();
          rules_.stray(p, d, &unopened);
        } else {
          rules_.stray(p, d, nullptr);
        }
      }
      break;
    case COND_DEPTH_LIMIT:
      if (depth_count_++ == 0) depth_first_ = at(p, p);
      ++depth_pending_;
      break;
    default:
      if (cond_consumed(o) && !blocks_.empty() && blocks_.back().branch >= 0) {
        // Any consumed "el" keyword ends one branch and begins the next.
        const long parent =
            config_.seen->branches[static_cast<size_t>(branch_)].parent;
        close_branch();
        open_branch(at_.line, parent, blocks_.back().always,
                    d.keyword == COND_KW_ELIF ? d.after : nullptr);
        blocks_.back().branch = branch_;
      }
      if ((d.keyword == COND_KW_ELSE || d.keyword == COND_KW_ELIF) &&
          !blocks_.empty()) {
        check_block& b = blocks_.back();
        if (b.els.line != 0) {
          rules_.dead_branch(p, d, b.els);
        } else if (d.keyword == COND_KW_ELSE) {
          b.els = at(p, p);
        }
      }
      break;
  }
  assert(blocks_.size() == static_cast<size_t>(state_.depth));
}

void check_follow::raw_events(unsigned long through) {
  size_t taken = 0;
  for (const raw_event& e : watch_.events) {
    if (e.line > through) break;
    ++taken;
    rules_.text_byte(check_place{e.line, e.column},
                     e.kind != RAW_STRAY_CR ? CHECK_BYTES_CTRL_Z
                     : final_ && !saw_lf_ && at_.line == 1
                         ? CHECK_BYTES_STRAY_CR_ONLY
                         : CHECK_BYTES_STRAY_CR);
  }
  watch_.events.erase(watch_.events.begin(),
                      watch_.events.begin() + static_cast<long>(taken));
}

void check_follow::end_line() {
  // A line whose bytes are not the line as read (a CR inside it, which the
  // text conventions drop, or a NUL, which hides the rest) gets no fix: a
  // rewrite of the line as read would not be one of its bytes.
  bool as_read = nul_column_ == 0;
  for (const raw_event& e : watch_.events) {
    if (e.line > at_.line) break;
    if (e.line == at_.line && e.kind == RAW_STRAY_CR) as_read = false;
  }
  if (!as_read) rules_.drop_fixes(at_.line);
  if (nul_column_ != 0)
    rules_.text_byte(check_place{at_.line, nul_column_}, 
                     nul_written_ ? CHECK_BYTES_NUL_WRITTEN
                                  : CHECK_BYTES_NUL_DROPPED);
  if (!watch_.events.empty()) raw_events(at_.line);
  nul_column_ = 0;
  piece_index_ = 0;
  at_.line_offset = 0;
  long_told_ = false;
  ++at_.line;
  rules_.flush();
}

void check_follow::finish(bool complete) {
  final_ = true;
  // A last line without LF, and what the raw input still held.
  if (piece_index_ != 0 || nul_column_ != 0) end_line();
  --at_.line;
  raw_events(static_cast<unsigned long>(-1));
  ++at_.line;
  rules_.flush();
  while (branch_ >= 0) close_branch();
  if (!complete) return;
  rules_.input_end(blocks_, depth_count_, depth_first_, depth_strays_);
  listing_->list_names();
}
