// The text conventions stated the plain way, for tests and fuzzers to hold
// the streams against: what pieces the input side must deliver and what
// bytes the output side must write.
#ifndef QONDEL_TESTS_SUPPORT_PIECES_H_
#define QONDEL_TESTS_SUPPORT_PIECES_H_

#include <string>
#include <vector>

#include "text/stream.h"

namespace support {

/// Ctrl-Z: ends the input, nothing after it is read.
const char kCtrlZ = '\x1a';

/// The pieces of raw input `input`: cut at the first Ctrl-Z, drop every CR,
/// then split after each LF and after every PIECE_MAX bytes.
inline std::vector<std::string> ReferencePieces(const std::string& input) {
  std::string text;
  for (char c : input.substr(0, input.find(kCtrlZ))) {
    if (c != '\r') text += c;
  }
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    piece += c;
    if (c == '\n' || piece.size() == PIECE_MAX) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

/// `text` as written out: each LF as CR LF, every other byte unchanged.
inline std::string AsWritten(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace support

#endif  // QONDEL_TESTS_SUPPORT_PIECES_H_
