#include "merge/choose.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/builds.h"
#include "cond/cond.h"
#include "cond/reader.h"
#include "platform/platform.h"

namespace merge {
namespace {

// Builds from their specs, and a judge that asks the filter itself.
class Family : public Judge {
 public:
  explicit Family(const std::vector<std::string>& specs) {
    for (const std::string& s : specs) {
      check_build b;
      const char* why;
      std::string bad;
      EXPECT_EQ(check_build_parse(s.data(), s.size(), &b, &why, &bad), 0) << s;
      builds_.push_back(b);
    }
    // The variables every build states are the ones a condition may test.
    for (const check_setting& s : builds_[0].env) {
      bool everywhere = true;
      for (const check_build& b : builds_) {
        bool stated = false;
        for (const check_setting& t : b.env) stated = stated || t.name == s.name;
        everywhere = everywhere && stated;
      }
      if (everywhere) variables_.push_back(s.name);
    }
    for (const check_build& b : builds_) {
      BuildFacts f;
      f.names = b.names;
      for (const std::string& v : variables_)
        for (const check_setting& s : b.env)
          if (s.name == v) f.values.emplace_back(!s.unset, s.value);
      facts_.push_back(f);
    }
  }
  ~Family() override { cond_names_clear(); }

  bool Holds(size_t b, const std::string& condition) override {
    cond_names_clear();
    for (const std::string& n : builds_[b].names) cond_define(n.c_str());
    std::vector<plat_env_entry> table;
    for (const check_setting& s : builds_[b].env)
      table.push_back(plat_env_entry{s.name.c_str(), s.unset ? nullptr : s.value.c_str()});
    if (!table.empty()) plat_env_overlay(table.data(), table.size());
    const bool holds = cond_condition_holds(condition.c_str(), COND_TOOL_COMMENT) == 1;
    plat_env_overlay(nullptr, 0);
    return holds;
  }

  std::vector<BuildFacts> facts_;
  std::vector<std::string> variables_;

 private:
  std::vector<check_build> builds_;
};

TEST(Chooser, TheShortestConditionThatSelectsExactly) {
  struct Case {
    std::vector<std::string> builds;
    uint64_t yes, no;
    const char* condition;  // "" when no one condition does it
  } cases[] = {
      {{"BOR", "MSC", "TC"}, 1, 6, "def BOR"},
      {{"BOR", "MSC", "TC", "WAT"}, 5, 10, "def BOR TC"},
      // One word against two: the build left out is named.
      {{"BOR", "MSC", "TC"}, 5, 2, "ndef MSC"},
      {{"BOR", "MSC", "TC"}, 6, 1, "ndef BOR"},
      // In a chain, only the builds not yet taken need leaving out.
      {{"BOR", "MSC", "TC"}, 2, 4, "def MSC"},
      {{"CC=bcc", "CC=cl", "CC=tcc", "CC=wcl"}, 5, 10, "$CC bcc tcc"},
      {{"CC=bcc", "CC=cl", "CC=tcc"}, 5, 2, "n$CC cl"},
      {{"CC=bcc", "CC=cl", "CC=tcc"}, 2, 5, "$CC cl"},
      // Values are patterns: their wildcards and a leading '#' escaped.
      {{"P=a*b", "P=ab", "P=x"}, 1, 6, "$P a\\*b"},
      {{"P=#x", "P=y", "P=z"}, 1, 6, "$P \\#x"},
      {{"P=a\\b", "P=ab", "P=c"}, 1, 6, "$P a\\\\b"},
      // Set against removed.
      {{"P=1", "-P"}, 1, 2, "$P"},
      {{"P=1", "-P"}, 2, 1, "n$P"},
      // Where builds differ in several names, the fewest tests.
      {{"DEBUG BOR", "DEBUG MSC", "BOR", "MSC"}, 3, 12, "def DEBUG"},
      {{"A B", "B C", "C A"}, 1, 6, "ndef C"},
      // A variable not every build states is never tested: its value in
      // the others comes from wherever qondel runs.
      {{"BOR CC=bcc", "MSC"}, 1, 2, "def BOR"},
      {{"CC=bcc", "CC=cl MSC"}, 1, 2, "ndef MSC"},
      // No one condition: X alone, X and Y, Y alone.
      {{"X", "X Y", "Y"}, 2, 5, ""},
      // Nothing tells them apart.
      {{"A", "A"}, 1, 2, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& b : c.builds) shown += "[" + b + "] ";
    SCOPED_TRACE(shown + std::to_string(c.yes) + " against " + std::to_string(c.no));
    Family f(c.builds);
    Chooser chooser(f.facts_, f.variables_, &f);
    EXPECT_EQ(chooser.Condition(c.yes, c.no), c.condition);
  }
}

TEST(Chooser, ValuePatterns) {
  const struct {
    const char* value;
    const char* pattern;
  } cases[] = {
      {"bcc", "bcc"},
      {"a*b?c", "a\\*b\\?c"},
      {"#x#", "\\#x#"},
      {"a b\tc", "a?b?c"},
      // One word holds 31 bytes: a longer value is matched by its start.
      {"0123456789012345678901234567890", "0123456789012345678901234567890"},
      {"01234567890123456789012345678901", "012345678901234567890123456789*"},
      {"012345678901234567890123456789**", "012345678901234567890123456789*"},
      {"0123456789012345678901234567\\*x", "0123456789012345678901234567\\\\*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string p = value_pattern(c.value);
    EXPECT_EQ(p, c.pattern);
    EXPECT_LE(p.size(), COND_WORD_SIZE - 1);
    EXPECT_TRUE(wild_match(p.c_str(), c.value));
  }
}

}  // namespace
}  // namespace merge
