#include "merge/align.h"

#include <algorithm>

namespace merge {

namespace {

// A stretch of `a` against one of `b`, still to be aligned.
struct Stretch {
  size_t a0, a1, b0, b1;
};

// Per-id occurrence counts and chains of positions in the stretch of `a`,
// reset lazily by a stamp so that each stretch costs its own length.
class Histogram {
 public:
  explicit Histogram(LineId bound, size_t a_size)
      : count_(bound, 0), stamp_(bound, 0), head_(bound, 0), next_(a_size, 0) {}

  void Fill(const std::vector<LineId>& a, size_t a0, size_t a1) {
    ++now_;
    for (size_t i = a0; i < a1; ++i) {
      const LineId id = a[i];
      if (stamp_[id] != now_) {
        stamp_[id] = now_;
        count_[id] = 0;
        head_[id] = kNone;
      }
      ++count_[id];
      next_[i] = head_[id];
      head_[id] = i;
    }
  }
  uint32_t Count(LineId id) const { return stamp_[id] == now_ ? count_[id] : 0; }
  size_t Head(LineId id) const { return stamp_[id] == now_ ? head_[id] : kNone; }
  size_t Next(size_t i) const { return next_[i]; }

  static const size_t kNone = static_cast<size_t>(-1);

 private:
  std::vector<uint32_t> count_;
  std::vector<uint32_t> stamp_;
  std::vector<size_t> head_;
  std::vector<size_t> next_;
  uint32_t now_ = 0;
};

}  // namespace

std::vector<std::pair<size_t, size_t>> align_two(const std::vector<LineId>& a,
                                                 const std::vector<LineId>& b,
                                                 LineId ids_bound) {
  std::vector<std::pair<size_t, size_t>> matches;
  Histogram h(ids_bound, a.size());
  // A stack rather than recursion: a long file of scattered changes nests
  // as deep as it has changes.
  std::vector<Stretch> todo{{0, a.size(), 0, b.size()}};
  while (!todo.empty()) {
    Stretch s = todo.back();
    todo.pop_back();
    while (s.a0 < s.a1 && s.b0 < s.b1 && a[s.a0] == b[s.b0]) {
      matches.emplace_back(s.a0++, s.b0++);
    }
    while (s.a0 < s.a1 && s.b0 < s.b1 && a[s.a1 - 1] == b[s.b1 - 1]) {
      matches.emplace_back(--s.a1, --s.b1);
    }
    if (s.a0 == s.a1 || s.b0 == s.b1) continue;
    h.Fill(a, s.a0, s.a1);
    // The best run: the lowest occurrence count of its rarest line, then
    // the longest.
    uint32_t best_count = kRareLimit + 1;
    size_t best_len = 0, best_a = 0, best_b = 0;
    for (size_t j = s.b0; j < s.b1;) {
      size_t next_j = j + 1;
      const LineId id = b[j];
      const uint32_t c = h.Count(id);
      if (c != 0 && c <= kRareLimit && c <= best_count) {
        for (size_t i = h.Head(id); i != Histogram::kNone; i = h.Next(i)) {
          size_t as = i, bs = j, ae = i + 1, be = j + 1;
          uint32_t run_count = c;
          while (as > s.a0 && bs > s.b0 && a[as - 1] == b[bs - 1]) {
            --as, --bs;
            run_count = std::min(run_count, h.Count(a[as]));
          }
          while (ae < s.a1 && be < s.b1 && a[ae] == b[be]) {
            run_count = std::min(run_count, h.Count(a[ae]));
            ++ae, ++be;
          }
          if (be > next_j) next_j = be;
          const size_t len = ae - as;
          if (run_count < best_count || (run_count == best_count && len > best_len)) {
            best_count = run_count;
            best_len = len;
            best_a = as;
            best_b = bs;
          }
        }
      }
      j = next_j;
    }
    // No line rare enough on both sides: the stretch is all change.
    if (best_len == 0) continue;
    for (size_t k = 0; k < best_len; ++k) matches.emplace_back(best_a + k, best_b + k);
    todo.push_back({best_a + best_len, s.a1, best_b + best_len, s.b1});
    todo.push_back({s.a0, best_a, s.b0, best_b});
  }
  std::sort(matches.begin(), matches.end());
  return matches;
}

std::vector<Merged> align_all(const std::vector<std::vector<LineId>>& files,
                              LineId ids_bound) {
  std::vector<Merged> merged;
  for (size_t f = 0; f < files.size(); ++f) {
    const uint64_t bit = uint64_t{1} << f;
    const std::vector<LineId>& file = files[f];
    std::vector<LineId> ids(merged.size());
    for (size_t i = 0; i < merged.size(); ++i) ids[i] = merged[i].id;
    const std::vector<std::pair<size_t, size_t>> m = align_two(ids, file, ids_bound);
    std::vector<Merged> next;
    next.reserve(merged.size() + file.size());
    size_t i = 0, j = 0;
    // Between two matches, the merged lines come first, then the file's:
    // a changed line follows the line it replaces.
    for (size_t k = 0; k <= m.size(); ++k) {
      const size_t mi = k < m.size() ? m[k].first : merged.size();
      const size_t mj = k < m.size() ? m[k].second : file.size();
      while (i < mi) next.push_back(merged[i++]);
      while (j < mj) next.push_back(Merged{file[j++], bit});
      if (k < m.size()) {
        next.push_back(Merged{merged[i].id, merged[i].files | bit});
        ++i, ++j;
      }
    }
    merged.swap(next);
  }
  return merged;
}

}  // namespace merge
