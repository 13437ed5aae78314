// wild_match against the literal recursive oracle on small inputs, and
// against the memoised model (tests/support/model.h) on any size.  The input is the
// pattern, a NUL, then the text; with no NUL the two halves are split in
// the middle.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "cond/reader.h"
#include "tests/support/model.h"
#include "tests/support/wild_oracle.h"

namespace {

// Sizes the exponential oracle still answers in well under a millisecond.
const size_t kOraclePattern = 10;
const size_t kOracleText = 16;
// The model's table is pattern x text; keep it to a few hundred KB.
const size_t kModelPattern = 64;
const size_t kModelText = 4096;

void Fail(const char* what, const std::string& p, const std::string& t,
          int got) {
  fprintf(stderr, "wild_match mismatch (%s): pattern '%s' text '%s' got %d\n",
          what, p.c_str(), t.c_str(), got);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t nul = all.find('\0');
  std::string pattern, text;
  if (nul != std::string::npos) {
    pattern = all.substr(0, nul);
    text = all.substr(nul + 1);
    // Both are C strings to the matcher.
    text = std::string(text.c_str());
  } else {
    pattern = all.substr(0, size / 2);
    text = all.substr(size / 2);
  }
  if (pattern.size() > kModelPattern || text.size() > kModelText) return 0;

  const int got = wild_match(pattern.c_str(), text.c_str());
  if (got != 0 && got != 1) Fail("not 0 or 1", pattern, text, got);
  if (got != (model::WildMatch(pattern, text) ? 1 : 0))
    Fail("model", pattern, text, got);
  if (pattern.size() <= kOraclePattern && text.size() <= kOracleText &&
      got != oracle::OracleMatch(pattern.c_str(), text.c_str()))
    Fail("oracle", pattern, text, got);
  return 0;
}
