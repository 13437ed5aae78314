// Writes one JSON document into a string: objects, arrays, keys and
// values, with the commas between items kept by the writer.  A container
// is laid out on one line ("{"a": 1, "b": 2}") or with each item on a line
// of its own, so that a report keeps one finding or one row a line.  Each
// piece is appended to the string as it comes; nothing is built aside.
#ifndef QONDEL_CHECK_JSON_WRITER_H_
#define QONDEL_CHECK_JSON_WRITER_H_

#include <assert.h>
#include <string.h>

#include <string>

#include "check/escape.h"

/// Containers open at once: more than any report nests (a SARIF result's
/// fix reaches 12 deep).
const size_t CHECK_JSON_DEPTH = 16;

class check_json {
 public:
  /// Writes into `to`, which the caller may empty between items (as a
  /// document handed on block by block is); `eol` ends the lines of a
  /// container laid out one item a line, and the document.
  check_json(std::string* to, const char* eol)
      : to_(to), eol_(eol), eol_size_(strlen(eol)) {}

  /// Opens an object or an array whose items stand on this line, parted
  /// by ", ".
  void object() { open('{', false); }
  void array() { open('[', false); }
  /// Opens an object or an array whose items stand each on a line of its
  /// own, parted by "," and the line end.
  void object_lines() { open('{', true); }
  void array_lines() { open('[', true); }
  /// The same as the value of the key `name`.
  template <size_t N>
  void object(const char (&name)[N]) {
    key(name);
    object();
  }
  template <size_t N>
  void array(const char (&name)[N]) {
    key(name);
    array();
  }
  template <size_t N>
  void array_lines(const char (&name)[N]) {
    key(name);
    array_lines();
  }
  /// Closes the innermost open container.  When it is the outermost, the
  /// document ends, with a line end.
  void end() {
    assert(depth_ > 0);
    const level& at = levels_[--depth_];
    if (at.lines && !at.empty) to_->append(eol_, eol_size_);
    to_->push_back(at.close);
    if (depth_ == 0) to_->append(eol_, eol_size_);
  }

  /// The key of the next value of an object: a name that needs no escape.
  template <size_t N>
  void key(const char (&name)[N]) {
    key(name, N - 1);
  }
  void key(const char* name, size_t size) {
    // The separator, the quoted name and ": " go out in one append.
    char piece[kPiece];
    if (size > kPiece - 6) {
      item('"');
      to_->append(name, size);
      to_->append("\": ", 3);
    } else {
      size_t n = lead(piece, '"');
      memcpy(piece + n, name, size);
      memcpy(piece + n + size, "\": ", 3);
      to_->append(piece, n + size + 3);
    }
    after_key_ = true;
  }

  /// A key and its value at once.
  template <size_t N, class Value>
  void member(const char (&name)[N], const Value& value) {
    key(name);
    put(value);
  }

  /// A key and a value already written as JSON (see json).
  template <size_t N>
  void member_json(const char (&name)[N], const std::string& value) {
    key(name);
    json(value);
  }

  /// A string value: the bytes escaped by check_json_escape.
  void string(const char* text, size_t size) {
    item('"');
    check_json_escape(to_, text, size);
    to_->push_back('"');
  }
  void string(const std::string& text) { string(text.data(), text.size()); }
  void string(const char* text) { string(text, strlen(text)); }

  void number(unsigned long n) {
    item(0);
    check_decimal(to_, n);
  }
  void null() {
    item(0);
    to_->append("null", 4);
  }
  /// The value of member: a string or a number.
  void put(const std::string& text) { string(text); }
  void put(const char* text) { string(text); }
  void put(unsigned long n) { number(n); }
  // A size where size_t is wider than unsigned long (64-bit Windows).
  void put(unsigned long long n) { number(static_cast<unsigned long>(n)); }

  /// A value already written as JSON, such as a string quoted once for a
  /// document that names it many times (check_json_quoted).
  void json(const std::string& value) {
    item(0);
    to_->append(value);
  }

 private:
  // Bytes of a key written in one append: its separator, the quoted name
  // and ": "; a longer name goes out in pieces.
  static const size_t kPiece = 64;

  struct level {
    char close;  ///< '}' or ']'
    bool lines;  ///< one item a line
    bool empty;  ///< no item yet
  };

  void open(char bracket, bool lines) {
    assert(depth_ < CHECK_JSON_DEPTH);
    item(bracket);
    if (lines) to_->append(eol_, eol_size_);
    levels_[depth_++] = level{bracket == '{' ? '}' : ']', lines, true};
  }

  // Writes into `piece` what goes before an item and then its first byte
  // `first` (none when 0): nothing after a key, else the comma that parts
  // it from the item before.  Where items stand one a line, the comma and
  // the line end go straight to the string.  Returns the bytes written into
  // `piece` (at most 3).
  size_t lead(char* piece, char first) {
    size_t n = 0;
    if (after_key_) {
      after_key_ = false;
    } else if (depth_ > 0) {
      level& at = levels_[depth_ - 1];
      if (at.empty) {
        at.empty = false;
      } else if (at.lines) {
        to_->push_back(',');
        to_->append(eol_, eol_size_);
      } else {
        piece[n++] = ',';
        piece[n++] = ' ';
      }
    }
    if (first != 0) piece[n++] = first;
    return n;
  }

  void item(char first) {
    char piece[3];
    const size_t n = lead(piece, first);
    if (n == 1) {
      to_->push_back(piece[0]);
    } else if (n > 1) {
      to_->append(piece, n);
    }
  }

  std::string* to_;
  const char* eol_;
  size_t eol_size_;
  level levels_[CHECK_JSON_DEPTH];
  size_t depth_ = 0;
  bool after_key_ = false;
};

/// `text` as a JSON string, quotes and all: for check_json::json.
inline std::string check_json_quoted(const std::string& text) {
  std::string q;
  check_json(&q, "").string(text);
  return q;
}

#endif  // QONDEL_CHECK_JSON_WRITER_H_
