#include "check/lint.h"

#include <string.h>

#include <string>

#include "gtest/gtest.h"

namespace {

TEST(CheckLint, KeywordCaseWhateverFollows) {
  const struct {
    const char* word;
    int found;
    const char* lower;
  } cases[] = {
      {"IF \"$(CFG)\"", 1, "if"},     {"IFNDEF X", 1, "ifndef"},
      {"ELSEIF B", 1, "elif"},        {"Else", 1, "else"},
      {"endIF", 1, "endif"},          {"ifdef A", 0, ""},
      {"INCLUDE x", 0, ""},           {"ERROR", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    std::string lower;
    EXPECT_EQ(check_keyword_case(c.word, &lower), c.found);
    if (c.found) {
      EXPECT_EQ(lower, c.lower);
    }
  }
}

TEST(CheckLint, MisspeltKeywords) {
  const struct {
    const char* word;
    const char* meant;
  } cases[] = {
      {"endf", "endif"}, {"edif", "endif"}, {"fi", "endif"},
      {"esle", "else"},  {"ifdf", "ifdef"}, {"elsif", "elif"},
      {"error", nullptr}, {"include", nullptr}, {"undef", nullptr},
      {"message", nullptr}, {"x", nullptr}, {"banana", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const char* got = check_misspelt_keyword(c.word, strlen(c.word));
    EXPECT_EQ(got == nullptr ? std::string("-") : std::string(got),
              c.meant == nullptr ? std::string("-") : std::string(c.meant));
  }
}

// The condition after "if", as qondel would read it, and the rewrite.
TEST(CheckLint, MakeExpressions) {
  const struct {
    const char* cond;    // after "if"
    char word;           // what qondel reads there
    int negated;
    int list;            // offset of the list in cond
    int found;
    const char* rewrite;
    const char* inner;
  } cases[] = {
      {" defined(DEBUG)", 0, 0, 0, 1, "def DEBUG", ""},
      {" !defined(DEBUG)", 0, 0, 0, 1, "ndef DEBUG", ""},
      {" \"$(CFG)\" == \"Release\"", 0, 0, 0, 1, "$CFG Release", ""},
      {" $(CPU) == x86", 0, 0, 0, 1, "$CPU x86", ""},
      {" $(CPU) != x86", 0, 0, 0, 1, "n$CPU x86", ""},
      {" defined(A) || defined(B)", 0, 0, 0, 1, "def A B", ""},
      {" defined(A) && defined(B)", 0, 0, 0, 1, "def A", "def B"},
      {"def(X)", 'd', 0, 3, 1, "def X", ""},
      {"def $(DEBUG)", 'd', 0, 3, 1, "def DEBUG", ""},
      {"def A,B", 'd', 0, 3, 1, "def A B", ""},
      {"def A || B", 'd', 0, 3, 1, "def A B", ""},
      {"def A && B", 'd', 0, 3, 1, "def A", "def B"},
      {"ndef A,B", 'd', 1, 4, 1, "ndef A B", ""},
      {"$OS==DOS", '$', 0, 1, 1, "$OS DOS", ""},
      {"$(OS) DOS", '$', 0, 1, 1, "$OS DOS", ""},
      {"$OS DOS", '$', 0, 1, 0, "", ""},
      {"$OS=DOS", '$', 0, 1, 1, "$OS DOS", ""},
      {"n$OS=DOS", '$', 1, 2, 1, "n$OS DOS", ""},
      {"$OS 'DOS'", '$', 0, 1, 1, "$OS DOS", ""},
      {"$OS 'DOS' 'WIN'", '$', 0, 1, 1, "$OS DOS WIN", ""},
      {"$OS 'DOS' # or 'WIN'", '$', 0, 1, 1, "$OS DOS", ""},
      {"$NAME O'Brien", '$', 0, 1, 0, "", ""},
      {"$OS DOS # it's a comment, \"quoted\"", '$', 0, 1, 0, "", ""},
      {"$OS =DOS", '$', 0, 1, 0, "", ""},
      {"def A B", 'd', 0, 3, 0, "", ""},
      {" true", 0, 0, 0, 0, "", ""},
      {" \"$(X)\" == \"a*b\"", 0, 0, 0, 1, "$X a\\*b", ""},
      // A '#' inside a value belongs to the pattern, as the filter reads it;
      // one where a pattern would start ends the list, so no rewrite.
      {" \"$(X)\" == \"a#b\"", 0, 0, 0, 1, "$X a#b", ""},
      {" \"$(X)\" == \"#b\"", 0, 0, 0, 1, "", ""},
      // A name with the comment character is split where the filter reads
      // it; a variable name holds it, as a pattern does.
      {" defined(A#B)", 0, 0, 0, 1, "", ""},
      {" \"$(A#B)\" == \"x\"", 0, 0, 0, 1, "$A#B x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cond);
    const check_make m = check_make_expression(c.cond, c.word, c.negated,
                                               c.cond + c.list, '#');
    EXPECT_EQ(m.found, c.found);
    EXPECT_EQ(m.rewrite, c.rewrite);
    EXPECT_EQ(m.inner, c.inner);
  }
}

TEST(CheckLint, PatternEscapes) {
  EXPECT_EQ(check_pattern_escape("C:\\WATCOM\\H", 11), 2);
  EXPECT_EQ(check_pattern_escape("a\\*b\\?\\\\", 8), -1);
  EXPECT_EQ(check_pattern_escape("end\\", 4), -1);  // a final '\' is itself
  EXPECT_EQ(check_pattern_escaped("C:\\WATCOM\\H", 11), "C:\\\\WATCOM\\\\H");
}

// A pattern with a backslash before an ordinary byte is a DOS path: its
// "\*" and "\?" are a literal star and question mark, which the author
// meant as a backslash before a wildcard.
TEST(CheckLint, DosPathWildcards) {
  const struct {
    const char* pattern;
    char literal;         // the first literal wildcard reported, or 0
    const char* meaning;  // what qondel matches
    const char* meant;    // the pattern mended
  } cases[] = {
      {"C:\\CC\\*", '*', "C:CC*", "C:\\\\CC\\\\*"},
      {"C:\\CC\\?.H", '?', "C:CC?.H", "C:\\\\CC\\\\?.H"},
      {"C:\\\\CC\\X", 0, "C:\\CCX", "C:\\\\CC\\\\X"},  // "\\" stays
      {"\\*\\?", 0, "*?", ""},  // no path: escaped wildcards are meant
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const size_t n = strlen(c.pattern);
    EXPECT_EQ(check_pattern_literal_wild(c.pattern, n), c.literal);
    EXPECT_EQ(check_pattern_meaning(c.pattern, n), c.meaning);
    if (check_pattern_escape(c.pattern, n) >= 0) {
      EXPECT_EQ(check_pattern_escaped(c.pattern, n), c.meant);
    }
  }
}

TEST(CheckLint, Quotes) {
  EXPECT_EQ(check_quote("a\x01" "b", 3), "'a\\x01b'");
  EXPECT_EQ(check_quote("abcdef", 6, 3), "'abc...'");
}

}  // namespace
