// Fixes: replacements of byte ranges of one template line, merged line by
// line into one consistent edit, and applied to the template's own bytes.
#ifndef QONDEL_CHECK_FIX_H_
#define QONDEL_CHECK_FIX_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "check/findings.h"

/// Rewrites of a line before its fix is given up: each round mends what
/// the one before left, and a line holds at most a keyword, an indentation,
/// a condition and its patterns to mend.
const int CHECK_FIX_ROUNDS = 4;

/// What the template's line `line` draws when its bytes (without the line
/// end) are `text`: the findings every rule, and the check across builds,
/// make of it in every build checked.
class check_line_draws {
 public:
  virtual std::vector<check_finding> draws(unsigned long line,
                                           const std::string& text) = 0;

 protected:
  ~check_line_draws() = default;
};

/// A fix of line `line` (its bytes as read, without the line end, are the
/// `line_size` bytes at `text`): the `size` bytes from byte `start` become
/// `to`.
check_fix check_fix_replace(unsigned long line, const char* text,
                            size_t line_size, size_t start, size_t size,
                            const std::string& to);

/// Adds the edits of `more` (a fix of the same line) to `into`, an edit
/// already there counted once.  Returns 0, or -1 and leaves `into` as it
/// was when an edit of `more` overlaps a different one of `into`: the two
/// rewrites cannot both be right.
int check_fix_merge(check_fix* into, const check_fix& more);

/// Makes `fix` the line as its author meant it: rewritten, and rewritten
/// again with the mends of what the rewrite still draws, until it draws
/// nothing (a fix of one edit then, where mends were needed), at most
/// CHECK_FIX_ROUNDS rewrites.  Returns 0, or -1 and says in `*why` why
/// there is none.
int check_fix_settle(check_fix* fix, std::string* why, check_line_draws* draws);

/// The one way a fix is offered: the fixes of the `findings` of each line
/// are merged into one rewrite and settled; every finding of the line then
/// offers that rewrite, or, where there is none, no fix and a note on the
/// line that says why.  A fix that needs its block's opener fixed (its
/// `opener`) is offered only where the opener's fix is, among `findings` or
/// in `offered` (lines handed on before whose fixes were offered); an
/// opener's fix only where its '!endif''s fix, when among `findings`, is.
void check_fix_gate(const std::vector<check_finding*>& findings,
                    check_line_draws* draws,
                    const std::vector<unsigned long>& offered = {});

/// The line with the fix's edits applied.
std::string check_fix_applied(const check_fix& fix);

/// Merges the fixes of each line of the template in the order given; a fix
/// that conflicts with an earlier one of its line is left out.
std::vector<check_fix> check_fixes_by_line(const std::vector<check_fix>& fixes);

/// Does every edit find its bytes where it says in the line of `text` that
/// starts at byte `line_start`, before the line's LF?  (Not where the line
/// as read was not the line's bytes, as with a CR inside a line.)
bool check_fix_fits(const std::string& text, size_t line_start,
                    const std::vector<check_edit>& edits);

/// The template's bytes `text` with every fix applied: lines are counted by
/// their LF, and every byte outside the replaced ranges is kept (a CR LF
/// line end, a Ctrl-Z and what follows it).  A fix whose replaced bytes are
/// not where it says (the line as read was not the line's bytes, as with a
/// CR inside a line) is not applied and counted in `*skipped`; the lines
/// rewritten are counted in `*applied`.
std::string check_fix_template(const std::string& text,
                               const std::vector<check_fix>& fixes,
                               unsigned long* skipped, unsigned long* applied);

#endif  // QONDEL_CHECK_FIX_H_
