/*
 * Writes qondel-check's two listings. An --explain row is the line number right-aligned in
 * CHECK_LINE_WIDTH, the piece's mark between two blanks, and the piece's bytes. The --names list
 * keeps each tested name or variable once, in the order first tested. list_names writes it at the
 * end, saying whether the name table matched each def name and what the environment sets each
 * variable to.
 */
#include "check/listings.h"

#include <string.h>

#include "cond/cond.h"
#include "cond/reader.h"
#include "platform/platform.h"

namespace {

// Bytes of a variable's value shown by --names; the rest is cut.
const size_t kValueMax = 200;

}  // namespace

void check_listing::row(unsigned long line, const char* p, size_t size,
                        char mark) {
  check_out_number(out_, line, CHECK_LINE_WIDTH);
  const char between[3] = {' ', mark, ' '};
  check_out_bytes(out_, between, sizeof between);
  // Requires `size` of at least 1, since p[size - 1] is read; one trailing LF is dropped so that
  // check_out_eol alone ends the row.
  check_out_bytes(out_, p, p[size - 1] == '\n' ? size - 1 : size);
  check_out_eol(out_);
}

void check_listing::tested(unsigned long line, char kind, const char* text,
                           size_t size, int defined) {
  if (!names_) return;
  std::string key(1, kind);
  key.append(text, size);
  // The key is the kind byte then the name, so "dX" and "$X" are kept apart; a repeat keeps the
  // line it was first tested on.
  if (index_.count(key) != 0) return;
  index_[key] = tested_.size();
  tested_.push_back(name{line, kind, std::string(text, size), defined});
}

void check_listing::list_names() {
  if (!names_) return;
  for (const name& t : tested_) {
    check_out_number(out_, t.line, CHECK_LINE_WIDTH);
    check_out_str(out_, t.kind == 'd' ? " def " : " $");
    check_out_bytes(out_, t.text.data(), t.text.size());
    check_out_str(out_, ": ");
    if (t.kind == 'd') {
      if (t.defined >= 0) {
        check_out_str(out_, "defined");
      } else if (t.text.size() > static_cast<size_t>(COND_NAME_LEN)) {
        check_out_str(out_, "never defined (longer than ");
        check_out_number(out_, COND_NAME_LEN, 0);
        check_out_str(out_, " bytes)");
      } else {
        check_out_str(out_, "not defined");
      }
    } else {
      const char* value = plat_getenv(t.text.c_str());
      if (value == nullptr) {
        check_out_str(out_, "not set");
      } else {
        check_out_str(out_, "set to ");
        // The value is shown quoted and cut to kValueMax bytes.
        check_out_quoted(out_, value, strlen(value), kValueMax);
      }
    }
    check_out_eol(out_);
  }
}
