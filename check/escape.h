// Every way qondel-check shows template bytes, once each: quoted in a
// message, as hex, as UTF-8 read a sequence at a time, inside a JSON string
// and as page text.
#ifndef QONDEL_CHECK_ESCAPE_H_
#define QONDEL_CHECK_ESCAPE_H_

#include <stddef.h>

#include <string>

/// Bytes of template text shown in a quote; longer text is cut with "...".
const size_t CHECK_QUOTE_MAX = 40;
/// A whole line quoted as what qondel reads: longer lines are cut.
const size_t CHECK_QUOTE_LINE = 60;
/// A line offered as a rewrite: never cut (a line is read in pieces of at
/// most 1023 bytes, well below this).
const size_t CHECK_QUOTE_WHOLE = 4096;

/// Appends "\xNN" for byte `c`.
void check_hex(std::string* to, unsigned char c);

/// Bytes of the longest unsigned long in decimal (64 bits: 20 digits).
const size_t CHECK_DIGITS_MAX = 20;

/// `n` in decimal, right-aligned in `width` columns with blanks before it
/// (a width past CHECK_DIGITS_MAX counts as CHECK_DIGITS_MAX; 0: as wide as
/// it is), in its own bytes: every number qondel-check writes.
class check_digits {
 public:
  explicit check_digits(unsigned long n, size_t width = 0);
  const char* data() const { return bytes_ + at_; }
  size_t size() const { return CHECK_DIGITS_MAX - at_; }

 private:
  char bytes_[CHECK_DIGITS_MAX];
  size_t at_;  ///< the first byte written
};

/// Appends `n` in decimal.
void check_decimal(std::string* to, unsigned long n);

/// `size` bytes of template text in single quotes, cut at `max` bytes with
/// "..."; control bytes but TAB are shown as \xNN.
std::string check_quote(const char* text, size_t size,
                        size_t max = CHECK_QUOTE_MAX);

/// Appends what check_quote gives.
void check_quote_to(std::string* to, const char* text, size_t size, size_t max);
inline std::string check_quote(const std::string& text,
                               size_t max = CHECK_QUOTE_MAX) {
  return check_quote(text.data(), text.size(), max);
}

/// Bytes of the valid UTF-8 sequence at `p` (at most `size` bytes): 1 to 4,
/// or 0 when the bytes there are not one (a stray byte, an overlong form, a
/// surrogate, past U+10FFFF or cut short).
size_t check_utf8_size(const unsigned char* p, size_t size);

/// Appends `size` bytes as the inside of a JSON string: valid UTF-8 as it
/// stands, '"', '\' and control characters escaped, and every byte that is
/// not valid UTF-8 as \u00XX.
void check_json_escape(std::string* to, const char* text, size_t size);

/// Appends template bytes as page text: valid UTF-8 as it stands with the
/// markup characters as references; a control byte, a byte that is no
/// UTF-8, and the characters a page may not hold raw, shown byte by byte as
/// \xNN in a <span class="x">.
void check_html_escape(std::string* to, const char* text, size_t size);

#endif  // QONDEL_CHECK_ESCAPE_H_
