// Builds for holding qondel-reduce's promise: the names and variables a
// template tests, random assumptions about them, random builds that keep
// to those assumptions, and qondel's makefile for a build (the real
// pipeline, or the second statement of the rules in model.h).  The fuzzer
// and the golden-template test both use it.
#ifndef QONDEL_TESTS_SUPPORT_REDUCE_BUILDS_H_
#define QONDEL_TESTS_SUPPORT_REDUCE_BUILDS_H_

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cond/cond.h"
#include "cond/reader.h"
#include "reduce/decide.h"
#include "tests/support/fake_io.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/model.h"
#include "tests/support/pieces.h"
#include "text/filter_runs.h"
#include "text/stream.h"

namespace support {

/// A small random source, the same for the same seed everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : s_(seed * 2654435761u + 0x9E3779B97F4A7C15ull) {}
  uint64_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  /// 0 .. n-1 (0 when n is 0).
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
  bool Chance(unsigned percent) { return Below(100) < percent; }

 private:
  uint64_t s_;
};

/// One build: the names on qondel's command line, the environment.
struct Build {
  std::vector<std::string> names;
  std::vector<std::string> env;  ///< "VAR=VALUE"; nothing else is set
};

/// What a template tests: names a build might give that its "def" lists
/// find, the variables its "$" lists name, and the patterns beside them.
struct Tested {
  std::vector<std::string> names;
  std::vector<std::string> vars;
  std::vector<std::string> values;
};

inline bool NameByte(char c) {
  return c != '\0' && c != ' ' && c != '\t' && c != '\r' && c != '\n';
}

inline void AddOnce(std::vector<std::string>* v, const std::string& s) {
  if (std::find(v->begin(), v->end(), s) == v->end()) v->push_back(s);
}

/// Reads every piece of `text` as a directive and gathers what it tests,
/// with a few names and values of its own.
inline Tested WhatIsTested(const std::string& text) {
  Tested t;
  for (const char* n : {"A", "B", "C"}) t.names.push_back(n);
  for (const char* v : {"", "x", "DOS"}) t.values.push_back(v);
  for (const std::string& piece : ReferencePieces(text)) {
    const cond_directive d = cond_read_keyword(piece.c_str(), '!');
    if (d.keyword != COND_KW_IF && d.keyword != COND_KW_ELIF) continue;
    const cond_condition c = cond_read_condition(d.after);
    if (c.word == COND_WORD_DEF) {
      // Every run of name bytes from a word start up to a byte that ends a
      // word, as a name a build might give.
      for (const char* p = c.list; (p = cond_def_word(p, '#')) != nullptr;
           p = cond_def_word_end(p, '#')) {
        for (int n = 1; n <= COND_NAME_LEN && NameByte(p[n - 1]); ++n) {
          if (!cond_is_word_byte(p[n], '#')) AddOnce(&t.names, std::string(p, n));
        }
      }
    } else if (c.word == COND_WORD_ENV) {
      char word[COND_WORD_SIZE];
      const char* p = cond_read_word(c.list, word, sizeof word);
      // A name holding '=' is never set.
      if (p == nullptr || word[0] == '\0' || strchr(word, '=') != nullptr)
        continue;
      AddOnce(&t.vars, word);
      while (!cond_ends_list(*p, '#') &&
             (p = cond_read_word(p, word, sizeof word)) != nullptr) {
        // An empty pattern (a control byte) matches every value, and
        // reading goes no further.
        if (word[0] == '\0') break;
        std::string value = word;
        // A pattern made into a value it matches.
        value.erase(std::remove(value.begin(), value.end(), '*'), value.end());
        std::replace(value.begin(), value.end(), '?', 'q');
        AddOnce(&t.values, value);
        AddOnce(&t.values, word);
      }
    }
  }
  return t;
}

/// Random assumptions about what `t` tests.
inline reduce::Assumptions RandomAssumptions(const Tested& t, Random* r) {
  reduce::Assumptions a;
  for (const std::string& n : t.names) {
    const size_t pick = r->Below(10);
    if (pick < 2 && a.defined.size() < static_cast<size_t>(COND_MAX_NAMES) - 2)
      a.defined.push_back(n);
    else if (pick < 5)
      a.undefined.push_back(n);
  }
  for (const std::string& v : t.vars) {
    const size_t pick = r->Below(10);
    if (pick < 3)
      a.set.emplace_back(v, t.values[r->Below(t.values.size())]);
    else if (pick < 5)
      a.unset.push_back(v);
  }
  a.only_given = r->Chance(10);
  a.constants = r->Chance(30);
  return a;
}

/// A random build that keeps to `a`.
inline Build RandomBuild(const Tested& t, const reduce::Assumptions& a,
                         Random* r) {
  Build b;
  std::vector<std::string> names = a.defined;
  if (!a.only_given) {
    // Unknown names, and now and then one of the odd names a build may
    // give: a blank-less word with separators, '#' or high bytes in it.
    std::vector<std::string> pool;
    for (const std::string& n : t.names)
      if (std::find(a.undefined.begin(), a.undefined.end(), n) ==
              a.undefined.end() &&
          std::find(names.begin(), names.end(), n) == names.end())
        pool.push_back(n);
    for (const std::string& n : pool)
      if (r->Chance(35)) names.push_back(n);
    for (size_t i = names.size(); i > 1; --i)
      std::swap(names[i - 1], names[r->Below(i)]);
    if (names.size() > static_cast<size_t>(COND_MAX_NAMES)) {
      // Keep every -D name and fill up to the table's size.
      std::vector<std::string> kept = a.defined;
      for (const std::string& n : names)
        if (kept.size() < static_cast<size_t>(COND_MAX_NAMES) &&
            std::find(kept.begin(), kept.end(), n) == kept.end())
          kept.push_back(n);
      names = kept;
    }
  }
  b.names = names;
  std::vector<std::string> vars = t.vars;
  for (const auto& s : a.set) AddOnce(&vars, s.first);
  for (const std::string& v : vars) {
    bool known = false;
    for (const auto& s : a.set) {
      if (s.first == v) {
        b.env.push_back(v + "=" + s.second);
        known = true;
      }
    }
    if (std::find(a.unset.begin(), a.unset.end(), v) != a.unset.end())
      known = true;
    if (!known && r->Chance(60))
      b.env.push_back(v + "=" + t.values[r->Below(t.values.size())]);
  }
  return b;
}

/// What qondel writes for `text` in build `b`, through its own loop.
inline std::string QondelMakes(const std::string& text, const Build& b) {
  const fuzz::Environment env(b.env);
  cond_names_clear();
  for (const std::string& n : b.names) cond_define(n.c_str());
  FakeInput fin = MakeInput(text);
  FakeOutput fout;
  std::vector<unsigned char> in_storage(TEXT_IN_MIN_STORAGE + 100);
  std::vector<unsigned char> out_storage(4096);
  text_in in;
  text_in_open(&in, FakeRead, FakeWhy, &fin, in_storage.data(),
               in_storage.size());
  text_out out;
  text_out_open(&out, FakeWrite, FakeWhy, &fout, 1, out_storage.data(),
                out_storage.size());
  cond_state state;
  cond_init_tool(&state);
  filter_runs(&in, &out, &state);
  return fout.written[1];
}

/// What the second statement of the rules writes for `text` in build `b`.
inline std::string ModelMakes(const std::string& text, const Build& b) {
  model::Filter filter(model::Config(), b.names, b.env, false);
  std::string kept;
  for (const std::string& piece : ReferencePieces(text))
    if (filter.Line(piece)) kept += piece;
  return AsWritten(kept);
}

}  // namespace support

#endif  // QONDEL_TESTS_SUPPORT_REDUCE_BUILDS_H_
