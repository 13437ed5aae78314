// Writes one JSON document into a string: objects, arrays, keys and
// values, with the commas between items kept by the writer.  A container
// is laid out on one line ("{"a": 1, "b": 2}") or with each item on a line
// of its own, so that a report keeps one finding or one row a line.  Each
// piece is appended to the string as it comes; nothing is built aside.
#ifndef QONDEL_CHECK_JSON_WRITER_H_
#define QONDEL_CHECK_JSON_WRITER_H_

#include <string.h>

#include <string>
#include <vector>

#include "check/escape.h"

class check_json {
 public:
  /// Writes into `to`, which the caller may empty between items (as a
  /// document handed on block by block is); `eol` ends the lines of a
  /// container laid out one item a line, and the document.
  check_json(std::string* to, const char* eol) : to_(to), eol_(eol) {}

  /// Opens an object or an array whose items stand on this line, parted
  /// by ", ".
  void object() { open('{', false); }
  void array() { open('[', false); }
  /// Opens an object or an array whose items stand each on a line of its
  /// own, parted by "," and the line end.
  void object_lines() { open('{', true); }
  void array_lines() { open('[', true); }
  /// Closes the innermost open container.  When it is the outermost, the
  /// document ends, with a line end.
  void end();

  /// The key of the next value of an object: a name that needs no escape.
  template <size_t N>
  void key(const char (&name)[N]) {
    key(name, N - 1);
  }
  void key(const char* name, size_t size) {
    item();
    to_->push_back('"');
    to_->append(name, size);
    to_->append("\": ", 3);
    after_key_ = true;
  }

  /// A string value: the bytes escaped by check_json_escape.
  void string(const char* text, size_t size) {
    item();
    to_->push_back('"');
    check_json_escape(to_, text, size);
    to_->push_back('"');
  }
  void string(const std::string& text) { string(text.data(), text.size()); }
  void string(const char* text) { string(text, strlen(text)); }

  void number(unsigned long n) {
    item();
    check_decimal(to_, n);
  }
  void null() {
    item();
    to_->append("null", 4);
  }
  /// A value already written as JSON, such as a string quoted once for a
  /// document that names it many times (check_json_quoted).
  void json(const std::string& value) {
    item();
    to_->append(value);
  }

 private:
  struct level {
    char close;  ///< '}' or ']'
    bool lines;  ///< one item a line
    bool empty;  ///< no item yet
  };

  void open(char bracket, bool lines) {
    item();
    to_->push_back(bracket);
    if (lines) to_->append(eol_);
    levels_.push_back(level{bracket == '{' ? '}' : ']', lines, true});
  }

  // What goes before an item: nothing after a key, else the comma that
  // parts it from the item before.
  void item() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (levels_.empty()) return;
    level& at = levels_.back();
    if (at.empty) {
      at.empty = false;
    } else if (at.lines) {
      to_->push_back(',');
      to_->append(eol_);
    } else {
      to_->append(", ", 2);
    }
  }

  std::string* to_;
  const char* eol_;
  std::vector<level> levels_;
  bool after_key_ = false;
};

inline void check_json::end() {
  const level at = levels_.back();
  levels_.pop_back();
  if (at.lines && !at.empty) to_->append(eol_);
  to_->push_back(at.close);
  if (levels_.empty()) to_->append(eol_);
}

/// `text` as a JSON string, quotes and all: for check_json::json.
inline std::string check_json_quoted(const std::string& text) {
  std::string q;
  check_json(&q, "").string(text);
  return q;
}

#endif  // QONDEL_CHECK_JSON_WRITER_H_
