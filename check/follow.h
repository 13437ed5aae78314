// Following the template as qondel reads it: qondel's own loop
// (filter_runs_watched) decides each piece and run, and the follower keeps
// where it stands (line, column, piece of the line), the open blocks, and
// what the raw input showed (stray CRs, a Ctrl-Z, NULs), hands each piece
// to the rules and the listings, and counts the marks.
#ifndef QONDEL_CHECK_FOLLOW_H_
#define QONDEL_CHECK_FOLLOW_H_

#include <stddef.h>

#include <vector>

#include "check/checker.h"
#include "check/listings.h"
#include "check/raw_watch.h"
#include "check/rules.h"
#include "cond/cond.h"
#include "cond/reader.h"

/// The stretches of a run of plain lines that one build's follower only
/// counted (up to a line that may be an indented directive), with their
/// lines, for the builds after it: they read the same run, and take the
/// counts rather than counting the bytes again.
struct check_run_counts {
  struct stretch {
    const char* from;
    const char* stop;
    unsigned long lines;
  };
  std::vector<stretch> stretches;  ///< as the first build counted them
  bool taking = false;             ///< later builds take, not count
  size_t next = 0;                 ///< the next stretch a later build takes
};

class check_follow {
 public:
  /// `state` is the loop's, which decides each piece before the follower
  /// sees it.
  check_follow(const check_config& config, const cond_state& state,
               check_listing* listing, check_sink* sink)
      : config_(config), state_(state), before_(state), listing_(listing),
        rules_(config, state, at_, listing, sink) {}

  check_rules& rules() { return rules_; }

  /// A piece the loop decided by itself, with its outcome and the reading
  /// the decision made of it.
  void piece(const char* p, size_t size, cond_outcome o,
             const cond_directive& d);

  /// True when every block this follower opened is closed: its record of
  /// branches (check_seen) holds none that is still open.
  bool at_top() const { return blocks_.empty() && branch_ < 0; }

  /// May the loop take runs of plain lines whole?  Not while each piece is
  /// listed or marked, nor once the input showed a NUL, which only the
  /// pieces are searched for.
  bool runs() const {
    return (config_.marks == nullptr || !config_.marks->each_piece()) &&
           !listing_->explain() &&
           !watch_.any_nul;
  }

  /// A run of whole plain lines the loop took at once, all written or all
  /// dropped.  `counts`, when given, holds what the first build to follow
  /// this run counted in it (or is filled, when it is that build).
  void run(const unsigned char* text, size_t n, int written,
           check_run_counts* counts = nullptr);

  /// The end of the input; `complete` when it was read whole.
  void finish(bool complete);

  raw_watch watch_;  ///< what the raw input showed ahead of the pieces

 private:
  void blocks(const char* p, const cond_directive& d, cond_outcome o);
  void open_branch(unsigned long line, long parent, bool constant,
                   const char* condition);
  void close_branch();
  void text_lines(unsigned long lines, int written);
  void end_line();
  void raw_events(unsigned long through);
  check_place at(const char* p, const char* byte) const {
    return check_place{at_.line,
                       at_.line_offset + static_cast<unsigned long>(byte - p) + 1};
  }

  const check_config& config_;
  const cond_state& state_;  // the loop's, after the piece it decided
  cond_state before_;        // the state the piece was decided in
  check_listing* listing_;
  check_position at_;
  check_rules rules_;
  size_t piece_index_ = 0;         // of the current line
  bool first_directive_ = false;   // the line's first piece is a directive
  bool long_told_ = false;
  unsigned long nul_column_ = 0;   // the first NUL of the line, or 0
  int nul_written_ = 0;
  bool saw_lf_ = false;
  bool final_ = false;
  std::vector<check_block> blocks_;
  std::vector<check_place> unopened_;  // ifs written unchanged: no block
  unsigned long depth_count_ = 0;      // directives at the depth limit
  check_place depth_first_ = {0, 0};
  unsigned long depth_pending_ = 0;    // their endifs not yet met at level 0
  unsigned long depth_strays_ = 0;
  check_place continued_ = {0, 0};  // the '\\' that ends the last line, if
                                    // written
  long branch_ = -1;                // the branch this line stands in, or -1
};

#endif  // QONDEL_CHECK_FOLLOW_H_
