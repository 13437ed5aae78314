/*
 * Checks wild_match against a table of expected results and against OracleMatch on every short
 * string over a small alphabet and on random strings, plus the null-argument rules and one long
 * input. The table pins both implementations to the same values, so the later tests can use the
 * oracle as the reference.
 */
#include <random>
#include <string>
#include <vector>

#include "cond/reader.h"
#include "tests/support/wild_oracle.h"
#include "gtest/gtest.h"

namespace {

using oracle::OracleMatch;

struct MatchCase {
  const char* pattern;
  const char* text;
  int expected;
};

// In C source "C:\\DOS" is the pattern C:\DOS, where '\' quotes 'D' and so cannot match the
// backslash in the text; "C:\\\\DOS" quotes a real backslash.
TEST(WildMatchTest, Cases) {
  const MatchCase cases[] = {
      // Empty pattern and lone star match anything.
      {"", "abc", 1},
      {"", "", 1},
      {"*", "", 1},
      {"*", "abc", 1},
      // Quirks of stars at the end.
      {"a*", "a", 1},
      {"**", "", 0},
      {"**", "x", 1},
      {"a**", "a", 0},
      {"a**", "ab", 1},
      {"*b", "", 0},
      {"a*b*c", "axxbyyc", 1},
      {"a*b*c", "axxbyy", 0},
      {"*a*", "bab", 1},
      // '?' needs a byte.
      {"?", "", 0},
      {"?", "x", 1},
      {"D?S", "DOS", 1},
      // Backslash.
      {"a\\*", "a*", 1},
      {"a\\*", "ab", 0},
      {"ab\\", "ab\\", 1},
      {"C:\\\\DOS", "C:\\DOS", 1},
      {"C:\\DOS", "C:\\DOS", 0},
      {"\\?", "x", 0},
      {"\\?", "?", 1},
      // Case and high bytes are exact.
      {"w*", "WIN", 0},
      {"\xe9*", "\xe9t\xe9", 1},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string("pattern '") + c.pattern + "' text '" + c.text + "'");
    EXPECT_EQ(wild_match(c.pattern, c.text), c.expected);
    EXPECT_EQ(OracleMatch(c.pattern, c.text), c.expected);
  }
}

// The pattern checks come before the text check: a null pattern or a lone "*" gives 1 even with a
// null text, while "a" against a null text gives 0.
TEST(WildMatchTest, NullArguments) {
  EXPECT_EQ(wild_match(nullptr, "x"), 1);
  EXPECT_EQ(wild_match("*", nullptr), 1);
  EXPECT_EQ(wild_match("a", nullptr), 0);
}

// Every string up to `max` bytes over `alphabet`.
std::vector<std::string> AllStrings(const std::string& alphabet, size_t max) {
  std::vector<std::string> out{""};
  // begin and end bracket the strings of the previous length, so each round extends only those;
  // five bytes up to length 4 give 1 + 5 + 25 + 125 + 625 = 781 strings.
  size_t begin = 0;
  for (size_t len = 1; len <= max; ++len) {
    const size_t end = out.size();
    for (size_t i = begin; i < end; ++i) {
      for (char c : alphabet) out.push_back(out[i] + c);
    }
    begin = end;
  }
  return out;
}

TEST(WildMatchTest, AgreesWithOracleOnAllShortStrings) {
  // 781 patterns by 781 texts makes 609,961 comparisons; ASSERT stops at the first disagreement.
  const std::vector<std::string> all = AllStrings("ab*?\\", 4);
  for (const std::string& p : all) {
    for (const std::string& t : all) {
      ASSERT_EQ(wild_match(p.c_str(), t.c_str()), OracleMatch(p.c_str(), t.c_str()))
          << "pattern '" << p << "' text '" << t << "'";
    }
  }
}

TEST(WildMatchTest, AgreesWithOracleOnRandomStrings) {
  // A fixed seed makes any failing case reproduce.
  std::mt19937 rng(20261213);
  const std::string pattern_bytes = "ab*?\\";
  const std::string text_bytes = "ab*?\\";
  for (int i = 0; i < 200000; ++i) {
    std::string p, t;
    const int plen = static_cast<int>(rng() % 12);
    const int tlen = static_cast<int>(rng() % 16);
    for (int k = 0; k < plen; ++k) p += pattern_bytes[rng() % pattern_bytes.size()];
    // Every third text byte is drawn from all five bytes and the rest only from 'a' and 'b', so
    // texts are mostly letters.
    for (int k = 0; k < tlen; ++k) t += text_bytes[rng() % (k % 3 == 0 ? 5 : 2)];
    ASSERT_EQ(wild_match(p.c_str(), t.c_str()), OracleMatch(p.c_str(), t.c_str()))
        << "pattern '" << p << "' text '" << t << "'";
  }
}

// The oracle would never finish this one; the matcher must.
TEST(WildMatchTest, ManyStarsOnALongText) {
  const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
  std::string text(30000, 'a');
  EXPECT_EQ(wild_match(pattern.c_str(), text.c_str()), 0);
  text.back() = 'b';
  EXPECT_EQ(wild_match(pattern.c_str(), text.c_str()), 1);
}

}  // namespace
