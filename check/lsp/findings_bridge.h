// The one place the language server meets the checker: it checks a
// document's text for some builds as `qondel-check --build=SPEC...` does,
// and hands back the checker's own records, which the server renders with
// the checker's words (check/messages.h).
#ifndef QONDEL_CHECK_LSP_FINDINGS_BRIDGE_H_
#define QONDEL_CHECK_LSP_FINDINGS_BRIDGE_H_

#include <string>
#include <vector>

#include "check/builds.h"
#include "check/findings.h"

/// What the check of a document tells.
struct lsp_checked {
  /// The findings as the command line tells them (check_told): one alike
  /// in several builds once, naming the builds it holds in.  Each keeps
  /// the fix it offers itself, which its message may quote.
  std::vector<check_finding> findings;
  /// The rewrite of each line that `qondel-check --fix` applies: the fixes
  /// of every finding of every build, merged line by line, in the order of
  /// their lines (check_fixes_by_line).
  std::vector<check_fix> fixes;
};

/// Checks `text` once for each of `builds` (with the build's names and
/// variables, the rest of the environment as the process has it).  The
/// findings name the template `file_name`, which must outlive them: a
/// message may quote it.
lsp_checked lsp_check(const std::string& text,
                      const std::vector<check_build>& builds,
                      const char* file_name);

/// The merged fix of line `line` among `checked.fixes`, or null.
const check_fix* lsp_fix_of(const lsp_checked& checked, unsigned long line);

#endif  // QONDEL_CHECK_LSP_FINDINGS_BRIDGE_H_
