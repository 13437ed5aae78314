// What qondel does with each piece of a document in one build, and the
// blocks its directives make, as the filter's own loop decides them: the
// server's hover, greying, matching directives, folds and hints read it.
#ifndef QONDEL_CHECK_LSP_VIEW_H_
#define QONDEL_CHECK_LSP_VIEW_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "check/builds.h"
#include "cond/reader.h"

/// One piece as qondel reads it (a line, or a part of a long line).
struct lsp_piece {
  unsigned long line;    ///< qondel's, from 1
  unsigned long column;  ///< its first byte, from 1 (CRs not counted)
  size_t size;           ///< its bytes without CRs, with its LF
  bool ends_line = false;  ///< its last byte is the line's LF
  cond_outcome outcome;
  int keyword = COND_KW_TEXT;  ///< the cond_keyword the filter read
  bool grey = false;     ///< in a region the build drops
  int block = -1;        ///< the block it opens, continues or ends
  int branch = -1;       ///< the piece that opened the branch around it
  size_t keyword_size = 0;  ///< directives: bytes up to the keyword's end
  std::string text;      ///< directives: the bytes without the LF
  std::string why;       ///< conditions read: what they found, as a fact
                         ///< ("'DEBUG' is defined"), whether or not an 'n'
                         ///< negates it
  bool negated = false;  ///< conditions read: an 'n' negates the test
};

/// A block: the pieces of its "if", its "el"s and its "endif".
struct lsp_block {
  size_t open;
  std::vector<size_t> els;
  size_t end = SIZE_MAX;  ///< none while the block is left open
};

struct lsp_view {
  std::vector<lsp_piece> pieces;
  std::vector<lsp_block> blocks;
  std::vector<size_t> line_piece;  ///< the first piece of each qondel line
  /// The pieces of qondel's `line` (from 1): [first, last).
  void pieces_of(unsigned long line, size_t* first, size_t* last) const;
};

/// Reads `text` with qondel's loop and filter for `build` (its names, and
/// its variables in the environment, put back afterwards).
lsp_view lsp_view_build(const std::string& text, const check_build& build);

/// Why the piece is written, dropped or consumed, in a few lines.
std::string lsp_explain(const lsp_view& view, size_t piece);

/// Blocks directives open, continue and close: by outcome.
inline bool lsp_opens(cond_outcome o) {
  return o == COND_IF_SELECTS || o == COND_IF_SKIPS || o == COND_IF_UNREAD;
}
inline bool lsp_continues(cond_outcome o) {
  return o == COND_ELSE_SELECTS || o == COND_ELIF_SELECTS ||
         o == COND_ELIF_SKIPS || o == COND_EL_ENDS_BRANCH ||
         o == COND_EL_IGNORED;
}
inline bool lsp_selects(cond_outcome o) {
  return o == COND_IF_SELECTS || o == COND_ELSE_SELECTS ||
         o == COND_ELIF_SELECTS;
}

#endif  // QONDEL_CHECK_LSP_VIEW_H_
