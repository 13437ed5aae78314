// A document's bytes as two readers see them: qondel, whose lines end at LF
// only and whose columns count bytes with every CR dropped, and the
// Language Server Protocol, whose lines end at LF, CR LF or a lone CR and
// whose characters are counted in the units the client and server agreed
// on.  Templates are bytes: valid UTF-8 is decoded, and any other byte
// counts as one character.
#ifndef QONDEL_CHECK_LSP_TEXT_MAP_H_
#define QONDEL_CHECK_LSP_TEXT_MAP_H_

#include <stddef.h>

#include <string>
#include <vector>

/// The units a protocol position counts characters in.
enum lsp_encoding {
  LSP_UTF16,  ///< the protocol's default
  LSP_UTF8,   ///< bytes
  LSP_UTF32,  ///< code points
};

/// "utf-8", "utf-16" or "utf-32".
const char* lsp_encoding_name(lsp_encoding e);

/// A protocol position: line and character, both counted from 0.
struct lsp_position {
  size_t line;
  size_t character;
};

class TextMap {
 public:
  /// Maps `text`, which must outlive the map and stay unchanged.
  TextMap(const std::string& text, lsp_encoding encoding);

  /// Protocol lines: one more than the line breaks.
  size_t lines() const { return line_start_.size(); }
  /// qondel's lines: one more than the LFs.
  size_t qondel_lines() const { return qondel_start_.size(); }

  /// The byte offset at qondel's LINE and COLUMN (both from 1; the column
  /// counts the line's bytes other than CR).  A column past the line's end
  /// gives the end of its text; a line past the last gives the end.
  size_t qondel_offset(unsigned long line, unsigned long column) const;
  /// The offset where qondel's LINE (from 1) starts.
  size_t qondel_line_start(unsigned long line) const;
  /// The offset where qondel's LINE (from 1) ends: its LF, or the CR just
  /// before that LF, or the end of the text.
  size_t qondel_line_end(unsigned long line) const;
  /// qondel's line (from 1) that holds the byte at `offset`.
  unsigned long qondel_line_at(size_t offset) const;

  /// The protocol position of the byte at `offset`.  An offset inside a
  /// character, or inside a CR LF, gives its start.
  lsp_position position(size_t offset) const;
  /// The byte offset of `pos`; a character past the line's text gives the
  /// end of that text, a line past the last gives the end of the document.
  size_t offset(lsp_position pos) const;
  /// The offset where protocol line `line` ends, before its line break.
  size_t line_end(size_t line) const;

 private:
  const std::string& text_;
  lsp_encoding encoding_;
  std::vector<size_t> line_start_;    // protocol lines
  std::vector<size_t> qondel_start_;  // qondel's lines
};

#endif  // QONDEL_CHECK_LSP_TEXT_MAP_H_
