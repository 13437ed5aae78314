// The reduction qondel-reduce runs, in one pass.
//
// Every build has no block open between two top-level blocks, so each
// top-level block is reduced on its own.  While one is read, its raw bytes
// and its reduction are both held back (with its listing), as is the line
// being read, each in memory up to the hold and past it in a temporary
// file; when a quirk shows up in it (or a temporary file fails), what is
// held of it is written as it stands and the rest of it streams through
// untouched; when it ends without a quirk, its reduction is written.  Lines
// outside every block are found a run at a time by the readers' scan and
// written as they stand.

#include "reduce/stream.h"

#include <string.h>

#include "cond/reader.h"
#include "platform/spool.h"
#include "reduce/rewrite.h"
#include "text/scan.h"
#include "text/stream.h"

namespace reduce {

namespace {

// Hands every byte `held` holds to `to(bytes, size)`, in order, a block at
// a time.  False when they cannot be read back (reason in held->error()).
template <class F>
bool Each(plat_spool* held, F to) {
  if (held->rewind() != 0) return false;
  const char* p = nullptr;
  long got;
  while ((got = held->next(&p)) > 0) to(p, static_cast<size_t>(got));
  return got == 0;
}

// A listing entry as it is held: its fixed fields, then its text.
struct HeldListed {
  size_t line;
  size_t text_size;
  int truth;
  int kept;
};

}  // namespace

struct Stream::State {
  State(const Assumptions& assumed, Observer* o, size_t max)
      : a(assumed), observer(o), raw(max), line(max), reduced(max), listed(max) {}

  const Assumptions& a;
  Observer* observer;
  bool changed = false;
  bool tail = false;  // past a Ctrl-Z: everything passes as it stands
  size_t number = 0;  // lines ended so far
  std::string error;  // why a temporary file failed, the first time
  bool broke = false;  // one failed in the block being held

  // The line being read, when it is not taken in a run.
  bool in_line = false;
  size_t raw_len = 0;   // its raw bytes so far
  char last[2] = {0, 0};  // its last two raw bytes
  size_t view_len = 0;  // bytes the filter reads of it so far (no CR)
  char view[PIECE_MAX + 1];   // its first piece, with room for a NUL
  size_t piece_len = 0;
  char piece[PIECE_MAX + 1];  // the piece of a long line being read

  // The top-level block being read: none, held back, or kept as it stands
  // and streaming through.
  enum Group { kNone, kHeld, kKept } group = kNone;
  Nesting nesting;
  plat_spool raw;      // its bytes as they stand
  plat_spool line;     // the raw bytes of the line being read
  plat_spool reduced;  // its reduction
  plat_spool listed;   // its listing, as HeldListed records
  bool group_changed = false;
  std::vector<Frame> stack;

  // Appends to what the block holds; a temporary file that fails is told
  // once, and the block is then kept as it stands.
  void Hold(plat_spool* h, const char* p, size_t n) {
    if (h->write(p, n) != 0) Broke(*h);
  }

  void Broke(const plat_spool& h) {
    if (error.empty()) error = h.error() != nullptr ? h.error() : "unknown error";
    broke = true;
  }

  void HoldListed(const Listed& l) {
    const HeldListed head{l.line, l.text.size(), static_cast<int>(l.truth),
                          l.kept ? 1 : 0};
    Hold(&listed, reinterpret_cast<const char*>(&head), sizeof head);
    Hold(&listed, l.text.data(), l.text.size());
  }

  // Hands the held listing on, every entry marked kept when `kept`.
  void ListHeld(bool kept) {
    std::string pending;
    const auto take = [&](const char* p, size_t n) {
      pending.append(p, n);
      size_t at = 0;
      for (;;) {
        HeldListed head;
        if (pending.size() - at < sizeof head) break;
        memcpy(&head, pending.data() + at, sizeof head);
        if (pending.size() - at - sizeof head < head.text_size) break;
        Listed l{head.line,
                 std::string(pending, at + sizeof head, head.text_size),
                 static_cast<Truth>(head.truth), kept || head.kept != 0};
        observer->List(l);
        at += sizeof head + head.text_size;
      }
      pending.erase(0, at);
    };
    if (!Each(&listed, take)) Broke(listed);
  }

  void Raw(const char* p, size_t n) {
    if (group == kHeld) {
      Hold(&raw, p, n);
      KeepIfBroke();
    } else {
      observer->Write(p, n);
    }
  }

  // The block from here on is kept as it stands: what is held of it goes
  // out as it stands.
  void Keep() {
    if (!Each(&raw, [&](const char* p, size_t n) { observer->Write(p, n); }))
      Broke(raw);
    ListHeld(true);
    raw.clear();
    reduced.clear();
    listed.clear();
    stack.clear();
    group = kKept;
  }

  // When a temporary file failed, the block is kept as it stands.
  void KeepIfBroke() {
    if (broke && group == kHeld) Keep();
  }

  // The block ends (or the input does): its reduction goes out.
  void EndGroup() {
    KeepIfBroke();
    if (group == kHeld) {
      if (!Each(&reduced,
                [&](const char* p, size_t n) { observer->Write(p, n); }))
        Broke(reduced);
      ListHeld(false);
      changed = changed || group_changed;
    }
    raw.clear();
    line.clear();
    reduced.clear();
    listed.clear();
    stack.clear();
    group_changed = false;
    broke = false;
    group = kNone;
  }

  // A run of plain lines, as scan_run finds them.
  void Run(const char* p, size_t n, bool count) {
    if (count) {
      for (const char* q = p; (q = static_cast<const char*>(
                                   memchr(q, '\n', static_cast<size_t>(p + n - q)))) != nullptr;
           ++q)
        ++number;
    }
    const bool keep = stack.empty() || stack.back().mode == kKeep;
    Raw(p, n);
    if (group == kHeld) {
      if (keep)
        Hold(&reduced, p, n);
      else
        group_changed = true;
    }
  }

  void StartLine() {
    if (group == kNone) {
      group = kHeld;
      nesting.quirk = false;
    }
    in_line = true;
    line.clear();
    raw_len = 0;
    view_len = 0;
    piece_len = 0;
  }

  // One piece of a long line, as the filter reads it on its own.
  void LongPiece(char* p, size_t n) {
    p[n] = '\0';
    nesting.Piece(p, true);
  }

  // Raw bytes of the line: no Ctrl-Z, and an LF only as the last.
  void LineBytes(const char* p, size_t n) {
    Raw(p, n);
    if (group == kHeld) Hold(&line, p, n);
    if (n >= 2) {
      last[0] = p[n - 2];
      last[1] = p[n - 1];
    } else if (n == 1) {
      last[0] = last[1];
      last[1] = p[0];
    }
    raw_len += n;
    for (size_t i = 0; i < n; ++i) {
      const char c = p[i];
      if (c == '\r') continue;
      if (view_len < PIECE_MAX) {
        view[view_len] = c;
      } else {
        if (view_len == PIECE_MAX) LongPiece(view, PIECE_MAX);
        if (piece_len == PIECE_MAX) {
          LongPiece(piece, PIECE_MAX);
          piece_len = 0;
        }
        piece[piece_len++] = c;
      }
      ++view_len;
    }
    if (nesting.quirk && group == kHeld) Keep();
  }

  void EndLine(bool list) {
    in_line = false;
    ++number;
    const bool long_line = view_len > PIECE_MAX;
    cond_directive d = cond_read_keyword("", kPrefix);
    if (long_line) {
      LongPiece(piece, piece_len);
    } else {
      view[view_len] = '\0';
      nesting.Piece(view, false);
      d = cond_read_keyword(view, kPrefix);
    }
    if (nesting.quirk && group == kHeld) Keep();
    const bool tests = d.keyword == COND_KW_IF || d.keyword == COND_KW_ELIF;
    if (tests && list) {
      size_t shown = view_len;
      if (shown > 0 && view[shown - 1] == '\n') --shown;
      Listed l{number, std::string(view, shown), condition_truth(d.after, a),
               group == kKept};
      if (group == kHeld)
        HoldListed(l);
      else
        observer->List(l);
    }
    if (group == kHeld) Reduce(d);
    KeepIfBroke();
    if (nesting.depth == 0) EndGroup();
  }

  // The line just read, reduced into `reduced` as the reference's second pass
  // does.  Its raw bytes are held in `line`.
  void Reduce(const cond_directive& d) {
    const auto copy = [&] {
      if (!Each(&line, [&](const char* p, size_t n) { Hold(&reduced, p, n); }))
        Broke(line);
    };
    const auto put = [&](const std::string& text) {
      Hold(&reduced, text.data(), text.size());
      group_changed = true;
    };
    const auto drop = [&] { group_changed = true; };
    Truth truth = kOpen;
    if (d.keyword == COND_KW_IF || d.keyword == COND_KW_ELIF)
      truth = condition_truth(d.after, a);
    // Only a directive's rewrite needs the raw line's end.
    const std::string ending =
        d.keyword != COND_KW_TEXT ? LineEnd(raw_len, last[0], last[1]) : "";
    const Step step = ReduceLine(d, truth, view, view_len, ending, a, &stack);
    if (step.kind == Step::kCopy)
      copy();
    else if (step.kind == Step::kPut)
      put(step.text);
    else
      drop();
  }
};

Stream::Stream(const Assumptions& a, Observer* observer, size_t hold_max)
    : s_(new State(a, observer, hold_max)) {
  define_names(a);
}

Stream::~Stream() { delete s_; }

bool Stream::changed() const { return s_->changed; }

const char* Stream::error() const {
  return s_->error.empty() ? nullptr : s_->error.c_str();
}

void Stream::Feed(const char* bytes, size_t size) {
  State& s = *s_;
  if (s.tail) {
    s.observer->Write(bytes, size);
    return;
  }
  const char* p = bytes;
  const void* z = memchr(bytes, kCtrlZ, size);
  const char* const end = z != nullptr ? static_cast<const char*>(z) : bytes + size;
  const bool list = s.observer->Lists();
  while (p < end) {
    if (!s.in_line) {
      const size_t n = scan_run(reinterpret_cast<const unsigned char*>(p),
                                static_cast<size_t>(end - p),
                                static_cast<unsigned char>(kPrefix));
      if (n != 0) {
        s.Run(p, n, list);
        p += n;
        continue;
      }
      s.StartLine();
    }
    const void* lf = memchr(p, '\n', static_cast<size_t>(end - p));
    const char* stop = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
    s.LineBytes(p, static_cast<size_t>(stop - p));
    p = stop;
    if (lf != nullptr) s.EndLine(list);
  }
  if (z != nullptr) {
    Finish();
    s.tail = true;
    s.observer->Write(end, static_cast<size_t>(bytes + size - end));
  }
}

void Stream::Finish() {
  State& s = *s_;
  if (s.tail) return;
  if (s.in_line) s.EndLine(s.observer->Lists());
  s.EndGroup();
}

}  // namespace reduce
