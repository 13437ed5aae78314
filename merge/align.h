// Aligning makefiles: which lines of one stand for which of another.
#ifndef QONDEL_MERGE_ALIGN_H_
#define QONDEL_MERGE_ALIGN_H_

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

namespace merge {

/// A line (or a group of lines that stay together) by its number: equal
/// text, equal number.
typedef uint32_t LineId;

/// A line that occurs more often than this in the stretch being aligned
/// anchors nothing by itself (blank lines, lone `\` continuations, "endif"
/// of make): it is matched only beside a rarer line.
const uint32_t kRareLimit = 64;

/// The lines of `a` and `b` that stand for each other, as pairs of
/// indexes, both increasing.  Histogram diff: the common prefix and suffix
/// match; in between, the rarest line the two share (fewest occurrences
/// in `a`), grown to the longest run of equal lines around it, anchors the
/// match, and the stretches before and after it are aligned the same way.
/// `ids_bound` is above every id.
std::vector<std::pair<size_t, size_t>> align_two(const std::vector<LineId>& a,
                                                 const std::vector<LineId>& b,
                                                 LineId ids_bound);

/// A line of the merged sequence and the makefiles that have it there.
struct Merged {
  LineId id;
  uint64_t files;
};

/// Merges the files (each a sequence of ids, at most 64 of them) into one
/// sequence from which each file is what has its bit, in order.  Each
/// file is aligned against what the ones before it made.
std::vector<Merged> align_all(const std::vector<std::vector<LineId>>& files,
                              LineId ids_bound);

}  // namespace merge

#endif  // QONDEL_MERGE_ALIGN_H_
