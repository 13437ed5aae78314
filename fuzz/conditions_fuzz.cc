// The "def" and "$" condition tests and cond_read_word with arbitrary bytes
// and comment characters, against the model (tests/support/model.h).  The input is
// in the format of fuzz_input.h: names, environment and the comment
// character in the header, the condition text (what follows "def" or "$")
// as the body.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cond/cond.h"
#include "cond/reader.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/model.h"

namespace {

// Buffer sizes for cond_read_word: the degenerate ones, the one the "$"
// test uses, and one more.
const size_t kWordSizes[] = {1, 2, 5, COND_WORD_SIZE, COND_WORD_SIZE + 1};

void Fail(const char* what) {
  fprintf(stderr, "condition mismatch: %s\n", what);
  abort();
}

void CheckReadWord(const std::string& text) {
  for (size_t size : kWordSizes) {
    // Exactly `size` bytes on the heap, so that a byte written past them
    // is caught.
    std::vector<char> dst(size);
    const char* got = cond_read_word(text.c_str(), dst.data(), size);
    size_t pos = 0;
    std::string word;
    const bool fits = model::ReadWord(text, &pos, size, &word);
    if ((got != nullptr) != fits) Fail("read_word fit");
    if (!fits) continue;
    if (got != text.c_str() + pos) Fail("read_word position");
    if (word != std::string(dst.data())) Fail("read_word word");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input input = fuzz::Parse(data, size);
  const fuzz::Environment env(input.env);
  fuzz::DefineNames(input);

  // The text is a C string to the tests: it ends at its first NUL.
  const std::string text(input.body.c_str());
  const char comments[] = {input.configured ? input.comment : '#',
                           text.empty() ? '%' : text[0], ' ', '\xff'};
  for (char comment : comments) {
    model::Config config;
    config.comment = comment;
    const model::Filter m(config, input.args, env.entries(), false);
    if (cond_names_test(text.c_str(), comment) != (m.NamesTest(text) ? 1 : 0))
      Fail("def");
    if (cond_env_test(text.c_str(), comment) != (m.EnvTest(text) ? 1 : 0))
      Fail("$");
  }
  CheckReadWord(text);
  return 0;
}
