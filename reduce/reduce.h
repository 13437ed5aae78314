// qondel-reduce's core: what a set of assumptions about the builds decides
// of a template, and the template rewritten without what no allowed build
// can choose.
//
// The promise: for every build the assumptions allow, qondel makes the same
// makefile from the reduced template as from the original.  A build gives
// qondel at most COND_MAX_NAMES names, each a word of at most COND_NAME_LEN
// bytes with no blank, tab, CR or LF, and any environment.  Whatever the
// reduction cannot prove for every such build it keeps as it stands.
#ifndef QONDEL_REDUCE_REDUCE_H_
#define QONDEL_REDUCE_REDUCE_H_

#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/spool.h"

namespace reduce {

/// What the user knows of every build.
struct Assumptions {
  std::vector<std::string> defined;    ///< -D: given in every build
  std::vector<std::string> undefined;  ///< -U: given in no build
  /// -s: VAR holds VALUE in every build.
  std::vector<std::pair<std::string, std::string>> set;
  std::vector<std::string> unset;      ///< -u: unset in every build
  bool only_given = false;  ///< -k: no name is given but those of -D
  bool constants = false;   ///< --constants: decide iftrue, iffalse and the like
};

/// Why a set of assumptions describes no build, or null when it is sound:
/// more -D names than qondel keeps, a name it would cut or that holds a
/// blank, a name both given and not, a variable both set and unset.
/// `what` is set to the offending name.
const char* check_assumptions(const Assumptions& a, std::string* what);

/// The truth of a condition over every allowed build.
enum Truth { kFalse = 0, kTrue = 1, kOpen = 2 };

/// Whether the piece `piece` of a line, as qondel reads it, makes the
/// reduction keep its whole top-level block as it stands: an if or elif
/// with a condition word qondel does not know, an odd "el", the depth
/// limit, or (`long_line`: the line is read as several pieces) a piece
/// that begins with the prefix.  `depth`: the blocks open around it, as a
/// dropped region counts them.
bool keeps_block(const char* piece, bool long_line, int depth);

/// What `a`, which check_assumptions found sound, decides of the condition
/// `after` (what follows "if" or "elif" on a directive line), as the
/// reduction decides it.  Leaves qondel's name table as it was.
Truth decide_condition(const char* after, const Assumptions& a);

/// Names the truth as --list shows it.
const char* truth_name(Truth t);

/// One directive that tests something, as --list shows it.
struct Listed {
  size_t line;       ///< 1-based line number
  std::string text;  ///< the line as the filter reads it, without its LF
  Truth truth;       ///< what the assumptions decide of its condition
  bool kept;         ///< kept as it stands whatever it tests (a quirk)
};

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
  /// One if or elif directive, as reduce_text lists it.
  virtual void List(const Listed& listed) = 0;
  /// Whether List is wanted: line numbers are counted only then.
  virtual bool Lists() const = 0;
};

/// The reduction of reduce_text in one pass over raw bytes fed in blocks of
/// any size: lines outside every block pass straight through, and only the
/// top-level block being read is held back until its end tells whether it
/// is kept as it stands.  Makes the same bytes and listing as reduce_text,
/// with what is held of a block past `hold_max` bytes in temporary files;
/// where one cannot be made or written, the block is kept as it stands
/// (always safe) and error() tells why.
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

/// reduce_text through Stream, fed `block` bytes at a time.  `error`, when
/// not null, is set to Stream::error's reason, or emptied.
void reduce_stream_text(const char* input, size_t size, const Assumptions& a,
                        std::string* output, std::vector<Listed>* listing,
                        size_t block, size_t hold_max = kHoldMax,
                        bool* changed = nullptr, std::string* error = nullptr);

}  // namespace reduce

#endif  // QONDEL_REDUCE_REDUCE_H_
