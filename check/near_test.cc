#include "check/near.h"

#include <string>

#include "cond/reader.h"
#include "gtest/gtest.h"
#include "platform/platform.h"

namespace {

TEST(CheckNear, EditDistanceIsCountedUpToTheBound) {
  EXPECT_EQ(check_edit_distance("COMPILER", "COMPILR", 2), 1u);
  EXPECT_EQ(check_edit_distance("COMPILER", "COMPLIER", 2), 1u);  // a swap
  EXPECT_EQ(check_edit_distance("OS", "CC", 2), 2u);
  EXPECT_EQ(check_edit_distance("ABCDEFG", "XYZ", 2), 3u);
  EXPECT_EQ(check_edit_distance("", "", 0), 0u);
}

TEST(CheckNear, Variables) {
  const struct {
    const char* tested;
    const char* set;
    bool near;
  } cases[] = {
      {"COMPILR", "COMPILER", true},  {"compiler", "COMPILER", true},
      {"OS", "Os", true},             {"OS", "OSX", true},
      {"OS", "CC", false},            {"OS", "OS", false},
      {"MODEL", "MODE", true},        {"INCLUDE", "INCLUDE_DIR", false},
      {"CFG", "CPU", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tested) + " " + c.set);
    EXPECT_EQ(check_near_variable(c.tested, c.set), c.near);
  }
}

TEST(CheckNear, DefinedNames) {
  EXPECT_TRUE(check_near_def("debug", "DEBUG"));
  EXPECT_TRUE(check_near_def("-DDEBUG", "DEBUG"));
  EXPECT_TRUE(check_near_def("/DDEBUG", "DEBUG"));
  EXPECT_TRUE(check_near_def("/DEBUG", "DEBUG"));
  EXPECT_TRUE(check_near_def("-ddebug", "DEBUG"));
  EXPECT_FALSE(check_near_def("DEBUG", "DEBUG"));
  EXPECT_FALSE(check_near_def("-DEBUG", "DEBUG"));  // "-D" then "EBUG"
  EXPECT_FALSE(check_near_def("DEBGU", "DEBUG"));
  EXPECT_FALSE(check_near_def("-D", ""));
}

TEST(CheckNear, PatternsThatMissByLittle) {
  const struct {
    const char* pattern;
    const char* value;
    int why;            // 0: matches, or too far
    const char* fixed;  // the rewritten pattern, "" for none
  } cases[] = {
      {"DOS", "DOS", 0, ""},
      {"WIN", "DOS", 0, ""},
      {"dos", "DOS", CHECK_MISS_CASE, "DOS"},
      {"d*", "DOS", CHECK_MISS_CASE, ""},  // a wildcard: no one rewrite
      {"'DOS'", "DOS", CHECK_MISS_PATTERN_QUOTES, "DOS"},
      {"\"dos\"", "DOS", CHECK_MISS_CASE | CHECK_MISS_PATTERN_QUOTES, "DOS"},
      {"DOS", "\"DOS\"", CHECK_MISS_VALUE_QUOTES, ""},
      {"DOS#comment", "DOS", CHECK_MISS_COMMENT, "DOS #comment"},
      {"D*#x", "DOS", CHECK_MISS_COMMENT, "D* #x"},
      {"DOS", "DOS  ", CHECK_MISS_BLANKS, ""},
      {"c:\\\\cc", "C:\\CC", CHECK_MISS_CASE, "C:\\\\CC"},
      {"#", "DOS", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.value);
    check_near_miss miss;
    EXPECT_EQ(check_pattern_near(c.pattern, c.value, '#', &miss), c.why != 0);
    EXPECT_EQ(miss.why, c.why);
    EXPECT_EQ(miss.fixed, c.fixed);
  }
}

// The pattern made for a value is what the filter reads as one pattern
// that matches the value: held against the filter's own "$" test.  The
// comment character ends the list only where a word starts, so one further
// in belongs to the pattern.
TEST(CheckNear, ExactPatterns) {
  const struct {
    const char* value;
    const char* pattern;  // "" when no pattern says it
  } cases[] = {
      {"C:\\DOS", "C:\\\\DOS"},
      {"a*b?", "a\\*b\\?"},
      {"two words", ""},
      {"tab\there", ""},
      {"#x", ""},
      {"a#x", "a#x"},
      {"x#", "x#"},
      {"\xE9t\xE9", "\xE9t\xE9"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string p = check_exact_pattern(c.value, '#');
    EXPECT_EQ(p, c.pattern);
    if (p.empty()) continue;
    ASSERT_EQ(plat_setenv("QONDEL_NEAR_TEST", c.value), 0);
    EXPECT_EQ(cond_env_test(("QONDEL_NEAR_TEST " + p).c_str(), '#'), 1);
    EXPECT_EQ(cond_env_test(("QONDEL_NEAR_TEST " + p + " # a comment").c_str(),
                            '#'),
              1);
  }
  plat_setenv("QONDEL_NEAR_TEST", nullptr);
  // The longest word the filter reads, and one byte more.
  const std::string longest(COND_WORD_SIZE - 1, 'x');
  EXPECT_EQ(check_exact_pattern(longest, '#'), longest);
  EXPECT_EQ(check_exact_pattern(longest + "x", '#'), "");
}

}  // namespace
