// qondel-reduce's promise, differentially: a template (the body of the
// pipeline fuzzer's input format, tests/support/fuzz_input.h), random
// assumptions about the names and variables it tests, and random builds
// that keep to them.  qondel's own loop must make the same bytes from the
// reduced template as from the original in every such build, and reducing
// the reduction must change nothing.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "reduce/reduce_reference.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/reduce_builds.h"

namespace {

// Assumptions tried per input, and builds per assumptions.
const int kAssumptions = 4;
const int kBuilds = 12;

void Show(const char* label, const std::vector<std::string>& v) {
  for (const std::string& s : v) fprintf(stderr, " %s[%s]", label, s.c_str());
}

void Fail(const char* what, const std::string& text, const std::string& reduced,
          const reduce::Assumptions& a, const support::Build* b = nullptr) {
  fprintf(stderr, "reduce mismatch: %s\nassumptions:", what);
  Show("-D", a.defined);
  Show("-U", a.undefined);
  for (const auto& s : a.set)
    fprintf(stderr, " -s[%s=%s]", s.first.c_str(), s.second.c_str());
  Show("-u", a.unset);
  fprintf(stderr, "%s%s\n", a.only_given ? " -k" : "",
          a.constants ? " --constants" : "");
  if (b != nullptr) {
    fprintf(stderr, "build:");
    Show("name", b->names);
    Show("env", b->env);
    fprintf(stderr, "\n");
  }
  fprintf(stderr, "--- original\n%s\n--- reduced\n%s\n", text.c_str(),
          reduced.c_str());
  abort();
}

// Takes bytes of the input one at a time; 0 once they are used up.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Left() const { return pos_ < size_; }
  unsigned Next() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A template made line by line from the input's bytes, from the kinds of
// line that matter to a reduction: every directive in its plain and odd
// forms, lists with names the assumptions may name, long lines, CR LF,
// Ctrl-Z.
std::string Generate(Bytes* in) {
  static const char* const kNames[] = {
      "A", "B", "C", "D", "A#B", "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMNO", "*"};
  static const char* const kSeparators[] = {" ", "  ", "\t", "\x01", "\xe9"};
  static const char* const kLines[] = {
      "!ifdef", "!ifndef", "!elifdef", "!elifndef", "!else\n", "!endif\n",
      "!if$V", "!ifn$V", "!elif$V", "!iftrue\n", "!iffalse\n",
      "!elifnfalse\n", "!if true\n", "!elsif A\n", "!include x\n",
      "text\n", "\n", "# comment\n", "!IFDEF A\n", "!endif\n",
      "!ifdef", "!elifdef", "!else\n", "!endif\n", "  !ifdef A\n",
      "! ifdef", "!elseif B\n", "!ifexists x\n"};
  const size_t kinds = sizeof kLines / sizeof kLines[0];
  std::string text;
  int line = 0;
  while (in->Left() && text.size() < 6000) {
    const unsigned b = in->Next();
    std::string l = kLines[b % kinds];
    if (l.back() != '\n') {
      if (l.find('$') != std::string::npos) {
        const unsigned v = in->Next();
        l += (v & 1) ? "" : " ";
        static const char* const kPatterns[] = {"x", "D*", "?", "", "*"};
        for (unsigned n = v % 3; n > 0; --n)
          l += std::string(" ") + kPatterns[in->Next() % 5];
      } else {
        const unsigned n = 1 + in->Next() % 3;
        for (unsigned i = 0; i < n; ++i) {
          const unsigned c = in->Next();
          l += kSeparators[c % 5];
          l += kNames[(c / 5) % 8];
        }
        if (in->Next() % 7 == 0) l += " #x";
      }
      l += "\n";
    }
    if (b >= 0xF8) l = std::string(1000 + in->Next() * 4, 'x') + l;
    if (b >= 0xF0 && b < 0xF8) l.insert(l.size() - 1, "\r");
    text += l;
    if (b == 0xEF && ++line > 0) text += "\x1a!endif\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input input = fuzz::Parse(data, size);
  // An odd first byte: the pipeline fuzzer's input, whose seeds are the
  // golden cases; an even one: a template made from the bytes after it.
  Bytes bytes(data + 1, size > 0 ? size - 1 : 0);
  const std::string text =
      size > 0 && data[0] % 2 == 0 ? Generate(&bytes) : input.body;
  uint64_t seed = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 1099511628211ull;
  support::Random random(seed);
  const support::Tested tested = support::WhatIsTested(text);

  for (int k = 0; k < kAssumptions; ++k) {
    const reduce::Assumptions a = support::RandomAssumptions(tested, &random);
    std::string why_name;
    if (reduce::check_assumptions(a, &why_name) != nullptr) continue;
    std::string reduced;
    std::vector<reduce::Listed> listing;
    reduce::reduce_text(text, a, &reduced, &listing);
    std::string again;
    reduce::reduce_text(reduced, a, &again, nullptr);
    if (again != reduced) Fail("reducing twice changes more", text, reduced, a);
    // The one-pass reduction, fed in blocks of any size, makes the same,
    // whether what it holds of a block stays in memory or, past a small
    // hold, goes to temporary files.
    const size_t block = 1 + random.Below(64);
    std::string streamed;
    bool changed = false;
    reduce::reduce_stream_text(text.data(), text.size(), a, &streamed, nullptr,
                               block, reduce::kHoldMax, &changed);
    if (streamed != reduced || changed != (reduced != text))
      Fail("the one-pass reduction differs", text, streamed, a);
    std::string held;
    std::vector<reduce::Listed> held_listing;
    std::string error;
    reduce::reduce_stream_text(text.data(), text.size(), a, &held,
                               &held_listing, block,
                               random.Below(1 + text.size()), &changed, &error);
    if (!error.empty())
      Fail(("a temporary file failed: " + error).c_str(), text, held, a);
    if (held != reduced || changed != (reduced != text))
      Fail("a small hold's reduction differs", text, held, a);
    bool same_listing = held_listing.size() == listing.size();
    for (size_t i = 0; same_listing && i < listing.size(); ++i) {
      const reduce::Listed& x = listing[i];
      const reduce::Listed& y = held_listing[i];
      same_listing = x.line == y.line && x.text == y.text &&
                     x.truth == y.truth && x.kept == y.kept;
    }
    if (!same_listing) Fail("a small hold's listing differs", text, held, a);
    for (int b = 0; b < kBuilds; ++b) {
      const support::Build build = support::RandomBuild(tested, a, &random);
      const std::string makes = support::QondelMakes(text, build);
      if (makes != support::QondelMakes(reduced, build))
        Fail("a build makes another makefile", text, reduced, a, &build);
    }
  }
  return 0;
}
