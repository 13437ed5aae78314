#include "check/lsp/text_map.h"

#include <algorithm>

#include "check/escape.h"

namespace {

// Bytes of the character at `p` and the units it counts for.
size_t character_at(const unsigned char* p, size_t left, lsp_encoding e,
                    size_t* units) {
  size_t n = check_utf8_size(p, left);
  if (n == 0) n = 1;  // a byte that is no UTF-8 counts as one character
  switch (e) {
    case LSP_UTF8:
      *units = n;
      break;
    case LSP_UTF16:
      *units = n == 4 ? 2 : 1;  // beyond U+FFFF: a surrogate pair
      break;
    case LSP_UTF32:
      *units = 1;
      break;
  }
  return n;
}

}  // namespace

const char* lsp_encoding_name(lsp_encoding e) {
  switch (e) {
    case LSP_UTF8:
      return "utf-8";
    case LSP_UTF32:
      return "utf-32";
    case LSP_UTF16:
      break;
  }
  return "utf-16";
}

TextMap::TextMap(const std::string& text, lsp_encoding encoding)
    : text_(text), encoding_(encoding) {
  line_start_.push_back(0);
  qondel_start_.push_back(0);
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '\n') {
      line_start_.push_back(i + 1);
      qondel_start_.push_back(i + 1);
    } else if (c == '\r' && (i + 1 == n || text[i + 1] != '\n')) {
      // A lone CR ends a line for the protocol only.
      line_start_.push_back(i + 1);
    }
  }
}

size_t TextMap::qondel_offset(unsigned long line, unsigned long column) const {
  if (line == 0) line = 1;
  if (line > qondel_start_.size()) return text_.size();
  const size_t end = qondel_line_end(line);
  size_t at = qondel_start_[line - 1];
  for (unsigned long left = column > 0 ? column - 1 : 0; left > 0 && at < end;
       ++at) {
    if (text_[at] != '\r') --left;
  }
  // A column is never a CR, which qondel does not see.
  while (at < end && text_[at] == '\r') ++at;
  return at;
}

size_t TextMap::qondel_line_start(unsigned long line) const {
  if (line == 0) line = 1;
  if (line > qondel_start_.size()) return text_.size();
  return qondel_start_[line - 1];
}

size_t TextMap::qondel_line_end(unsigned long line) const {
  if (line == 0) line = 1;
  if (line >= qondel_start_.size()) return text_.size();
  size_t end = qondel_start_[line] - 1;  // its LF
  if (end > qondel_start_[line - 1] && text_[end - 1] == '\r') --end;
  return end;
}

unsigned long TextMap::qondel_line_at(size_t offset) const {
  return static_cast<unsigned long>(
      std::upper_bound(qondel_start_.begin(), qondel_start_.end(), offset) -
      qondel_start_.begin());
}

lsp_position TextMap::position(size_t offset) const {
  if (offset > text_.size()) offset = text_.size();
  const size_t line = static_cast<size_t>(
      std::upper_bound(line_start_.begin(), line_start_.end(), offset) -
      line_start_.begin() - 1);
  const unsigned char* p =
      reinterpret_cast<const unsigned char*>(text_.data());
  const size_t end = std::min(offset, line_end(line));
  size_t character = 0;
  for (size_t at = line_start_[line]; at < end;) {
    size_t units = 1;
    const size_t n = character_at(p + at, text_.size() - at, encoding_, &units);
    if (at + n > end) break;  // the offset is inside this character
    at += n;
    character += units;
  }
  return lsp_position{line, character};
}

size_t TextMap::offset(lsp_position pos) const {
  if (pos.line >= line_start_.size()) return text_.size();
  const unsigned char* p =
      reinterpret_cast<const unsigned char*>(text_.data());
  const size_t end = line_end(pos.line);
  // A line past the last is the end of the text: no entry past the table
  // is read, whatever the test above says.
  size_t at = pos.line < line_start_.size() ? line_start_[pos.line] : end;
  for (size_t character = 0; at < end;) {
    size_t units = 1;
    const size_t n = character_at(p + at, text_.size() - at, encoding_, &units);
    if (character + units > pos.character) break;
    character += units;
    at += n;
  }
  return std::min(at, end);
}

size_t TextMap::line_end(size_t line) const {
  if (line + 1 >= line_start_.size()) return text_.size();
  size_t end = line_start_[line + 1] - 1;  // its LF or lone CR
  if (text_[end] == '\n' && end > line_start_[line] && text_[end - 1] == '\r')
    --end;
  return end;
}
