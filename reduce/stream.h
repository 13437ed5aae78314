// The reduction qondel-reduce runs: a template read once, in blocks of any
// size, and written without what no build the assumptions allow can
// choose, in fixed memory.
#ifndef QONDEL_REDUCE_STREAM_H_
#define QONDEL_REDUCE_STREAM_H_

#include <stddef.h>

#include <string>

#include "platform/spool.h"
#include "reduce/decide.h"

namespace reduce {

/// One directive that tests something, as --list shows it.
struct Listed {
  size_t line;       ///< 1-based line number
  std::string text;  ///< the line as the filter reads it, without its LF
  Truth truth;       ///< what the assumptions decide of its condition
  bool kept;         ///< kept as it stands whatever it tests (a quirk)
};

/// Bytes of each thing held back of one top-level block (its raw bytes, its
/// reduction, its listing, its line being read) kept in memory while the
/// reduction cannot yet tell whether a quirk further on keeps it as it
/// stands, before they move to a temporary file: a spool's.
const size_t kHoldMax = PLAT_SPOOL_MEMORY;

/// Where the streaming reduction hands what it makes, in order.
struct Observer {
  virtual ~Observer() = default;
  /// Bytes of the reduced template.
  virtual void Write(const char* bytes, size_t size) = 0;
  /// One if or elif directive.
  virtual void List(const Listed& listed) = 0;
  /// Whether List is wanted: line numbers are counted only then.
  virtual bool Lists() const = 0;
};

/// The reduction in one pass over raw bytes fed in blocks of any size:
/// lines outside every block pass straight through, and only the top-level
/// block being read is held back until its end tells whether it is kept as
/// it stands, what is held of it past `hold_max` bytes in temporary files.
/// Where one cannot be made or written, the block is written whole as it
/// stands (always safe) and error() tells why.  The tests hold it to the
/// two-pass reference (reduce_reference.h).
class Stream {
 public:
  /// Sets qondel's name table to the -D names of `a`, which
  /// check_assumptions found sound; `a` and `observer` must outlive this.
  Stream(const Assumptions& a, Observer* observer, size_t hold_max = kHoldMax);
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  /// Reduces the next `size` bytes of the template.
  void Feed(const char* bytes, size_t size);
  /// Ends the template: what is held back is written.
  void Finish();
  /// Whether the reduced template differs from the input so far.
  bool changed() const;
  /// Why a temporary file for a held block could not be made or written,
  /// the first time; null when none failed.
  const char* error() const;

 private:
  struct State;
  State* s_;
};

}  // namespace reduce

#endif  // QONDEL_REDUCE_STREAM_H_
