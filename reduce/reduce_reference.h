// The reduction in two passes over a whole template, which the tests and
// the fuzzer hold the stream (stream.h) against, and the stream gathered
// into a string for them.  Built into the tests alone.
#ifndef QONDEL_REDUCE_REDUCE_REFERENCE_H_
#define QONDEL_REDUCE_REDUCE_REFERENCE_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "reduce/stream.h"

namespace reduce {

/// Reduces `input` (a whole template, raw bytes) under `a`, which
/// check_assumptions found sound, into `output`.  When `listing` is not
/// null, every if and elif directive is added to it.  Sets qondel's name
/// table to the -D names.
void reduce_text(const char* input, size_t size, const Assumptions& a,
                 std::string* output, std::vector<Listed>* listing);

inline void reduce_text(const std::string& input, const Assumptions& a,
                        std::string* output, std::vector<Listed>* listing) {
  reduce_text(input.data(), input.size(), a, output, listing);
}

/// What Stream makes of `input` fed `block` bytes at a time, gathered into
/// `output` and, when not null, `listing`.  `error`, when not null, is set
/// to Stream::error's reason, or emptied.
void reduce_stream_text(const char* input, size_t size, const Assumptions& a,
                        std::string* output, std::vector<Listed>* listing,
                        size_t block, size_t hold_max = kHoldMax,
                        bool* changed = nullptr, std::string* error = nullptr);

}  // namespace reduce

#endif  // QONDEL_REDUCE_REDUCE_REFERENCE_H_
