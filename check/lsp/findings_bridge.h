// The one place the language server meets the checker: it checks a
// document's text for some builds as `qondel-check --build=SPEC...` does,
// and hands back each finding as the server sends it, plus the few words
// of the checker (quoting, a build's name) the server's texts share.
#ifndef QONDEL_CHECK_LSP_FINDINGS_BRIDGE_H_
#define QONDEL_CHECK_LSP_FINDINGS_BRIDGE_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "check/builds.h"
#include "check/findings.h"

/// Another place a finding involves, at qondel's line and column.
struct lsp_note {
  unsigned long line;
  unsigned long column;
  std::string text;
};

/// One replacement in a line, as the checker's fixes make it.
typedef check_edit lsp_edit;

/// The rewrite of one line that `qondel-check --fix` applies: every fix
/// the findings of that line offer, merged.  `line` 0: none.
struct lsp_fix {
  unsigned long line = 0;
  std::string fixed;  ///< the line rewritten, without its line end
  std::vector<lsp_edit> edits;
};

/// One finding as the server publishes it.
struct lsp_finding {
  unsigned long line;    ///< qondel's, from 1; 0 for the command line
  unsigned long column;  ///< of its first byte, from 1 (bytes, CRs not counted)
  unsigned long length;  ///< bytes it is about (0: a point)
  std::string id;        ///< "open-block"
  std::string text;      ///< the message
  std::string builds;    ///< the builds it holds in, as check_told names them
  std::vector<lsp_note> notes;
  lsp_fix fix;           ///< its line's fix, when the finding offers one
};

/// Checks `text` once for each of `builds` (with the build's names and
/// variables, the rest of the environment as the process has it) and
/// returns the findings as the command line tells them (check_told): one
/// alike in several builds once, naming the builds it holds in; with one
/// build, a finding about the command line names the build.  A
/// finding that offers a fix carries its line's rewrite as --fix applies
/// it: the fixes of every finding of every build, merged line by line.
std::vector<lsp_finding> lsp_check(const std::string& text,
                                   const std::vector<check_build>& builds,
                                   const char* file_name);

/// Template text in single quotes, cut at `max` bytes, control bytes shown
/// as \xNN: as the checker's messages quote it.
std::string lsp_quote(const char* text, size_t size, size_t max = 40);

/// "build N: SPEC", as the checker names a build.
std::string lsp_build_name(int number, const check_build& build);

#endif  // QONDEL_CHECK_LSP_FINDINGS_BRIDGE_H_
