#include "check/lsp/view.h"

#include <string.h>

#include <algorithm>

#include "check/escape.h"
#include "check/lsp/memory_source.h"
#include "cond/cond.h"
#include "platform/platform.h"
#include "text/filter_runs.h"
#include "text/stream.h"

namespace {

// Input storage: a read of 64 KiB and a whole piece carried over, as the
// checker reads.
const size_t kInStorage = 64 * 1024 + 2 * LINE_SIZE;
// Words of a "def" list named when none is defined; the rest is "...".
const size_t kWordsShown = 8;

// What a condition tested, in its own words: the filter decided it
// (`held`: the condition, 'n' and all, held), and this names what the
// decision turned on, read with the filter's reader: the name defined, or
// the variable's value and the pattern that matches it.  `*negated` tells
// whether an 'n' turns the test round.
std::string tested(const char* after, char comment, bool held, bool* negated) {
  const cond_condition c = cond_read_condition(after);
  *negated = c.negated != 0;
  // The test's own verdict, before an 'n' turns it round.
  const bool found = held != *negated;
  switch (c.word) {
    case COND_WORD_TRUE:
      return "'true' always holds";
    case COND_WORD_FALSE:
      return "'false' never holds";
    case COND_WORD_DEF: {
      std::vector<std::string> words;
      for (const char* w = cond_def_word(c.list, comment); w != nullptr;) {
        const char* end = cond_def_word_end(w, comment);
        // The defined name the filter found at this word.
        const int i = found ? cond_name_at(w, comment) : -1;
        if (i >= 0)
          return check_quote(reinterpret_cast<const char*>(cond_names[i] + 1),
                             cond_names[i][0]) +
                 " is defined";
        words.emplace_back(w, static_cast<size_t>(end - w));
        w = cond_def_word(end, comment);
      }
      if (words.empty()) return "no names to test";
      std::string list;
      for (size_t i = 0; i < words.size() && i < kWordsShown; ++i)
        list += (i > 0 ? ", " : "") + check_quote(words[i]);
      if (words.size() > kWordsShown) list += ", ...";
      return words.size() == 1 ? list + " is not defined"
                               : "none of " + list + " is defined";
    }
    case COND_WORD_ENV: {
      if (!cond_env_has_name(c.list, comment)) return "no variable named";
      char name[COND_WORD_SIZE];
      const char* rest = cond_read_word(c.list, name, sizeof name);
      if (rest == nullptr)
        return "a variable name longer than " +
               std::to_string(COND_WORD_SIZE - 1) + " bytes";
      const char* value = plat_getenv(name);
      std::string why = "$" + std::string(name);
      if (value == nullptr) return why + " is not set";
      why += " is " + check_quote(value, strlen(value));
      // Without patterns, being set is enough.
      if (cond_ends_list(*rest, comment)) return why;
      if (!found) return why + ", and no pattern matches it";
      // The pattern that matched.
      while (!cond_ends_list(*rest, comment)) {
        char pattern[COND_WORD_SIZE];
        const char* next = cond_read_word(rest, pattern, sizeof pattern);
        if (next == nullptr) break;
        if (wild_match(pattern, value))
          return why + ", and " + check_quote(pattern, strlen(pattern)) +
                 " matches it";
        rest = next;
      }
      return why;
    }
    default:
      return "no condition word qondel knows";
  }
}

class Builder {
 public:
  Builder(lsp_view* view, const cond_state& state)
      : view_(view), state_(state), before_(state) {}

  void operator()(const char* p, size_t size, cond_outcome o,
                  const cond_directive& d) {
    const cond_state before = before_;
    before_ = state_;
    lsp_piece piece;
    piece.line = line_;
    piece.column = column_;
    piece.size = size;
    piece.outcome = o;
    piece.keyword = d.keyword;
    const bool ends_line = size > 0 && p[size - 1] == '\n';
    piece.ends_line = ends_line;
    if (ends_line) {
      ++line_;
      column_ = 1;
    } else {
      column_ += size;
    }
    if (view_->line_piece.size() < piece.line)
      view_->line_piece.push_back(view_->pieces.size());
    const size_t index = view_->pieces.size();
    piece.branch = open_.empty() ? -1 : static_cast<int>(open_.back().second);
    if (cond_consumed(o)) {
      piece.keyword_size = static_cast<size_t>(d.after - p);
      piece.text.assign(p, ends_line ? size - 1 : size);
      if (o == COND_IF_SELECTS || o == COND_IF_SKIPS || o == COND_ELIF_SELECTS ||
          o == COND_ELIF_SKIPS)
        piece.why = tested(d.after, state_.comment, lsp_selects(o),
                           &piece.negated);
      if (lsp_opens(o)) {
        piece.grey = before.active < before.depth;
        piece.block = static_cast<int>(view_->blocks.size());
        view_->blocks.push_back(lsp_block{index, {}, SIZE_MAX});
        open_.emplace_back(view_->blocks.size() - 1, index);
      } else if (lsp_continues(o) && !open_.empty()) {
        piece.grey = before.active < before.depth - 1;
        piece.block = static_cast<int>(open_.back().first);
        view_->blocks[open_.back().first].els.push_back(index);
        open_.pop_back();
        piece.branch = open_.empty() ? -1 : static_cast<int>(open_.back().second);
        open_.emplace_back(static_cast<size_t>(piece.block), index);
      } else if (o == COND_END && !open_.empty()) {
        piece.grey = state_.active < state_.depth;
        piece.block = static_cast<int>(open_.back().first);
        view_->blocks[open_.back().first].end = index;
        open_.pop_back();
        piece.branch = open_.empty() ? -1 : static_cast<int>(open_.back().second);
      }
    } else {
      piece.grey = (o & COND_WRITTEN) == 0;
      if (o & COND_WRITTEN) {
        if (d.keyword != COND_KW_TEXT) {
          piece.keyword_size = static_cast<size_t>(d.after - p);
          piece.text.assign(p, ends_line ? size - 1 : size);
        }
      }
    }
    view_->pieces.push_back(std::move(piece));
  }
  bool runs() const { return false; }
  void run(const unsigned char*, size_t, int) const {}

 private:
  lsp_view* view_;
  const cond_state& state_;
  cond_state before_;
  unsigned long line_ = 1;
  unsigned long column_ = 1;
  // The blocks open: each with the piece that opened its current branch.
  std::vector<std::pair<size_t, size_t>> open_;
};

std::string directive_at(const lsp_view& view, size_t piece) {
  const lsp_piece& p = view.pieces[piece];
  return "line " + std::to_string(p.line) + " " + check_quote(p.text);
}

// What a condition read found, shown after its line.
std::string shown_why(const lsp_piece& p) {
  return (p.negated ? "negated: " : "") + p.why;
}

// Does the "el" at `piece` take its outcome from the branches before it
// (an else chosen, or any "el" not read)?  An elif read says its own why.
bool el_decided_before(cond_outcome o) {
  return o == COND_ELSE_SELECTS || o == COND_EL_ENDS_BRANCH ||
         o == COND_EL_IGNORED;
}

// The branch of the block of the "el" at `piece` that the filter chose
// before it, or SIZE_MAX.
size_t chosen_before(const lsp_view& view, size_t piece) {
  const lsp_block& b =
      view.blocks[static_cast<size_t>(view.pieces[piece].block)];
  if (lsp_selects(view.pieces[b.open].outcome)) return b.open;
  for (size_t e : b.els) {
    if (e >= piece) break;
    if (lsp_selects(view.pieces[e].outcome)) return e;
  }
  return SIZE_MAX;
}

// The branch that drops the region a piece stands in: the outermost of the
// branches around it that the filter did not choose; SIZE_MAX when it
// chose every one.
size_t dropped_by(const lsp_view& view, int branch) {
  size_t by = SIZE_MAX;
  for (int b = branch; b >= 0; b = view.pieces[static_cast<size_t>(b)].branch)
    if (!lsp_selects(view.pieces[static_cast<size_t>(b)].outcome))
      by = static_cast<size_t>(b);
  return by;
}

// Why the filter chose the branch of an "el" it did not read
// (el_decided_before), or did not, in the words of the conditions before it:
// "the '!else' of line 5 '!ifdef TRACE_IO', at line 7, is chosen because
// 'TRACE_IO' is not defined".
std::string el_sentence(const lsp_view& view, size_t piece) {
  const lsp_piece& p = view.pieces[piece];
  const lsp_block& b = view.blocks[static_cast<size_t>(p.block)];
  std::string text = "the " + check_quote(p.text) + " of " +
                     directive_at(view, b.open) + ", at line " +
                     std::to_string(p.line) + ", is ";
  if (p.outcome == COND_ELSE_SELECTS) {
    // Every condition before it was read and failed.
    std::vector<size_t> before = {b.open};
    for (size_t e : b.els)
      if (e < piece) before.push_back(e);
    text += "chosen because ";
    for (size_t k = 0; k < before.size(); ++k) {
      const lsp_piece& c = view.pieces[before[k]];
      if (k > 0) text += "; ";
      text += c.why;
      if (before.size() > 1) text += " (line " + std::to_string(c.line) + ")";
    }
    return text;
  }
  const size_t chosen = chosen_before(view, piece);
  if (chosen != SIZE_MAX) {
    const lsp_piece& c = view.pieces[chosen];
    text += "not chosen because ";
    if (chosen != b.open || c.why.empty()) {
      text += directive_at(view, chosen) + " is chosen";
      if (!c.why.empty()) text += ": " + c.why;
    } else {
      text += c.why;
    }
    return text;
  }
  const size_t by = dropped_by(view, p.branch);
  if (by == SIZE_MAX) return text + "not chosen";
  text += "not chosen because the region around it is dropped by " +
          directive_at(view, by);
  if (!view.pieces[by].why.empty())
    text += " (" + shown_why(view.pieces[by]) + ")";
  return text;
}

// The branches around a piece, outermost first, each chosen or not.
std::string branches(const lsp_view& view, int branch) {
  std::vector<std::string> lines;
  for (int b = branch; b >= 0; b = view.pieces[static_cast<size_t>(b)].branch) {
    const lsp_piece& p = view.pieces[static_cast<size_t>(b)];
    if (el_decided_before(p.outcome) && p.block >= 0) {
      lines.push_back("- " + el_sentence(view, static_cast<size_t>(b)));
      continue;
    }
    std::string line = "- the branch of " + directive_at(view, static_cast<size_t>(b));
    if (lsp_selects(p.outcome)) {
      line += ": chosen";
    } else if (p.outcome == COND_IF_UNREAD) {
      line += ": inside a dropped region, its condition unread";
    } else {
      line += ": not chosen";
    }
    if (!p.why.empty()) line += " (" + shown_why(p) + ")";
    lines.push_back(line);
  }
  std::string text;
  for (size_t i = lines.size(); i-- > 0;) text += "\n" + lines[i];
  return text;
}

const char* consumed_why(cond_outcome o) {
  switch (o) {
    case COND_IF_SELECTS:
      return "a block opens and its condition holds: the lines after it are "
             "written";
    case COND_IF_SKIPS:
      return "a block opens and its condition fails: the lines after it are "
             "dropped";
    case COND_IF_UNREAD:
      return "a block opens inside a dropped region: its condition is not "
             "read";
    case COND_ELSE_SELECTS:
      return "no branch before it was chosen: the lines after it are written";
    case COND_ELIF_SELECTS:
      return "no branch before it was chosen and its condition holds: the "
             "lines after it are written";
    case COND_ELIF_SKIPS:
      return "no branch before it was chosen and its condition fails";
    case COND_EL_ENDS_BRANCH:
      return "it ends the chosen branch: the lines after it are dropped";
    case COND_EL_IGNORED:
      return "nothing after it is written";
    case COND_END:
      return "it closes the block";
    default:
      return "";
  }
}

const char* written_why(cond_outcome o) {
  switch (o) {
    case COND_UNKNOWN_KEYWORD:
      return "a keyword qondel does not know: written unchanged in every "
             "region";
    case COND_UNKNOWN_CONDITION:
      return "no condition word qondel knows: written unchanged, and no "
             "block opens";
    case COND_STRAY:
      return "no block is open for it: written unchanged";
    case COND_UNKNOWN_EL:
      return "an 'el' keyword that is neither else nor elif: written "
             "unchanged";
    case COND_DEPTH_LIMIT:
      return "one more block would not fit qondel's counters: written "
             "unchanged, and no block opens";
    case COND_NOT_KEYWORD_WRITTEN:
    case COND_NOT_KEYWORD_DROPPED:
      return "a byte below 'a' after the '!': plain text, not a directive";
    default:
      return nullptr;
  }
}

}  // namespace

void lsp_view::pieces_of(unsigned long line, size_t* first,
                         size_t* last) const {
  *first = *last = pieces.size();
  if (line == 0 || line > line_piece.size()) return;
  *first = line_piece[line - 1];
  *last = line < line_piece.size() ? line_piece[line] : pieces.size();
}

lsp_view lsp_view_build(const std::string& text, const check_build& build) {
  lsp_view view;
  // A piece a line, but for lines longer than a piece.
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  view.pieces.reserve(lines);
  view.line_piece.reserve(lines);
  std::vector<check_saved_env> saved;
  if (check_build_enter(build, &saved) == 0) {
    cond_names_clear();
    for (const std::string& name : build.names) cond_define(name.c_str());
    cond_state state;
    cond_init_tool(&state);
    lsp_memory_source source = {&text, 0};
    std::vector<unsigned char> storage(kInStorage);
    text_in in;
    text_in_open(&in, lsp_memory_read, lsp_memory_why, &source, storage.data(),
                 storage.size());
    Builder builder(&view, state);
    filter_runs_watched(&in, nullptr, &state, builder);
  }
  check_build_leave(&saved);
  return view;
}

std::string lsp_explain(const lsp_view& view, size_t index) {
  const lsp_piece& p = view.pieces[index];
  const cond_outcome o = p.outcome;
  std::string text;
  if (cond_consumed(o)) {
    text = "consumed: ";
    if (o == COND_EL_IGNORED && p.block >= 0)
      text += chosen_before(view, index) != SIZE_MAX
                  ? "a branch before it was chosen: "
                  : "the region around it is dropped: ";
    text += consumed_why(o);
    if (!p.why.empty()) text += "\n- " + shown_why(p);
    if (p.block >= 0) {
      const lsp_block& b = view.blocks[static_cast<size_t>(p.block)];
      if (el_decided_before(o)) {
        text += "\n- " + el_sentence(view, index);
      } else if (b.open != index) {
        text += "\n- the block opens at " + directive_at(view, b.open);
      }
      if (b.end == SIZE_MAX) text += "\n- the block is never closed";
    }
    text += branches(view, p.branch);
    return text;
  }
  text = (o & COND_WRITTEN) ? "written" : "dropped";
  if (const char* why = written_why(o)) {
    text += ": ";
    text += why;
  } else if (p.branch < 0) {
    text += ": it stands outside every block";
  } else {
    text += (o & COND_WRITTEN) ? ": every block around it is in its chosen branch"
                               : ": a block around it is not in its chosen branch";
  }
  text += branches(view, p.branch);
  return text;
}
