#include "check/near.h"

#include "gtest/gtest.h"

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

TEST(CheckNear, ExactPatterns) {
  EXPECT_EQ(check_exact_pattern("C:\\DOS", '#'), "C:\\\\DOS");
  EXPECT_EQ(check_exact_pattern("a*b?", '#'), "a\\*b\\?");
  EXPECT_EQ(check_exact_pattern("two words", '#'), "");
  EXPECT_EQ(check_exact_pattern("#x", '#'), "");
  EXPECT_EQ(check_exact_pattern("a#x", '#'), "a#x");
  EXPECT_EQ(check_exact_pattern(std::string(31, 'x'), '#'), std::string(31, 'x'));
  EXPECT_EQ(check_exact_pattern(std::string(32, 'x'), '#'), "");
}

}  // namespace
