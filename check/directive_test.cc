/*
 * Checks the directive helpers against a tool state from tool_state_init, whose prefix must be '!'
 * for these cases to hold. Each table-driven test runs its cases under SCOPED_TRACE, so a failed
 * expectation names its input.
 */
#include "check/directive.h"

#include <string>
#include <vector>

#include "cond/internal.h"
#include "gtest/gtest.h"
#include "text/conventions.h"

namespace {

// check_directive_of reads only this state's prefix and comment, so its counters need no setup.
cond_state Tool() {
  cond_state s;
  tool_state_init(&s);
  return s;
}

// A blank before '!' gives KW_NONE, and "IFDEF" gives KW_PLAIN because 'I' is below 'a'. known
// stays 0 where a blank separates the keyword from its condition, as in "!if true".
TEST(CheckDirective, KeywordAsTheFilterReadsIt) {
  const struct {
    const char* line;
    check_keyword kind;
    int known;
  } cases[] = {
      {"x\n", KW_NONE, 0},
      {"  !ifdef A\n", KW_NONE, 0},
      {"!IFDEF A\n", KW_PLAIN, 0},
      {"!\n", KW_PLAIN, 0},
      {"!include x\n", KW_UNKNOWN, 0},
      {"!ifdef A\n", KW_IF, 1},
      {"!  ifn$OS\n", KW_IF, 1},
      {"!if true\n", KW_IF, 0},
      {"!ifexists x\n", KW_IF, 0},
      {"!elifdef A\n", KW_ELIF, 1},
      {"!elif def A\n", KW_ELIF, 0},
      {"!else\n", KW_ELSE, 0},
      {"!elseif B\n", KW_ELSE, 0},
      {"!elsif B\n", KW_EL_OTHER, 0},
      {"!el\n", KW_EL_OTHER, 0},
      {"!endif\n", KW_ENDIF, 0},
      {"!endiffy\n", KW_ENDIF, 0},
  };
  const cond_state tool = Tool();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const check_directive d = check_directive_of(c.line, tool);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.known, c.known);
  }
  // Here after is "ndef A B\n": the 'n' sets negated, "def" gives 'd', and list starts just past
  // "def".
  const check_directive d = check_directive_of("!ifndef A B\n", tool);
  EXPECT_TRUE(d.negated);
  EXPECT_EQ(d.condition, 'd');
  EXPECT_STREQ(d.list, " A B\n");
}

// The last list is split into separate literals so that \x01 and \x80 do not swallow the hex
// digits B and C. Read as a signed char, 0x80 is negative, so it ends a word just as 0x01 does,
// while 0x7F is kept.
TEST(CheckDirective, DefWordsSplitAsTheTestSplitsThem) {
  const struct {
    const char* list;
    std::vector<std::string> words;
  } cases[] = {
      {" A B\n", {"A", "B"}},
      {"A#B\n", {"A"}},
      {" # A\n", {}},
      {"\n", {}},
      {" A\x01" "B\x80" "C\x7f\n", {"A", "B", "C\x7f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    std::vector<std::string> got;
    check_each_def_word(c.list, '#', [&](const char* w, size_t n) {
      got.emplace_back(w, n);
    });
    EXPECT_EQ(got, c.words);
  }
}

TEST(CheckDirective, EnvWordsStopWhereTheTestStops) {
  const std::string name31(31, 'N'), name32(32, 'N'), long_pattern(40, 'p');
  check_env_words w = check_env_words_of((name31 + " a b\n").c_str(), '#');
  EXPECT_TRUE(w.has_name);
  EXPECT_EQ(w.too_long, nullptr);
  w = check_env_words_of((name32 + "\n").c_str(), '#');
  EXPECT_FALSE(w.has_name);
  EXPECT_TRUE(w.too_long_is_name);
  const std::string patterns = "OS D* " + long_pattern + "\n";
  w = check_env_words_of(patterns.c_str(), '#');
  EXPECT_STREQ(w.name, "OS");
  ASSERT_NE(w.too_long, nullptr);
  // "OS D* " is six bytes, so the 40-byte pattern starts at offset 6.
  EXPECT_EQ(w.too_long, patterns.c_str() + 6);
  // A '#' where a pattern would start ends the list.
  w = check_env_words_of(("OS #" + long_pattern + "\n").c_str(), '#');
  EXPECT_EQ(w.too_long, nullptr);
  EXPECT_FALSE(check_env_words_of(" OS\n", '#').has_name);
}

// "ElifNDef X" lowers to "elifndef x": 4 for elif plus 4 for "ndef" gives 8. "else FOO" gives 0
// because its keyword bytes are already lower case.
TEST(CheckDirective, KeywordCase) {
  const struct {
    const char* word;
    size_t keyword;
  } cases[] = {
      {"IFDEF A", 5}, {"Else", 4},  {"ENDIF", 5},  {"endIF", 5},
      {"IF$OS", 3},   {"ElifNDef X", 8}, {"ifdef A", 0}, {"Include", 0},
      {"IFFY", 0},    {"else FOO", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(check_keyword_case(c.word), c.keyword);
  }
}

}  // namespace
