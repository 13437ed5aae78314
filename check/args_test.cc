#include "check/args.h"

#include <string.h>

#include <vector>

#include "gtest/gtest.h"

namespace {

int Parse(std::vector<const char*> argv, check_args* a) {
  argv.insert(argv.begin(), "qondel-check");
  return check_parse_args(static_cast<int>(argv.size()), argv.data(), a);
}

TEST(CheckArgs, OptionsThenNames) {
  check_args a;
  ASSERT_EQ(Parse({"--explain", "-f", "t.mk", "--names", "A", "-x"}, &a), 0);
  EXPECT_TRUE(a.explain);
  EXPECT_TRUE(a.names);
  EXPECT_STREQ(a.file, "t.mk");
  EXPECT_EQ(a.first_def, 5);  // "A": options end at the first name

  ASSERT_EQ(Parse({"--file=x", "--", "-x", "--explain"}, &a), 0);
  EXPECT_STREQ(a.file, "x");
  EXPECT_FALSE(a.explain);
  EXPECT_EQ(a.first_def, 3);
}

TEST(CheckArgs, IgnoreListsAddUp) {
  check_args a;
  ASSERT_EQ(Parse({"--ignore=open-block,long-line", "--ignore=unused-name"}, &a), 0);
  EXPECT_EQ(a.ignored, check_id_bit(CHECK_OPEN_BLOCK) |
                           check_id_bit(CHECK_LONG_LINE) |
                           check_id_bit(CHECK_UNUSED_NAME));
}

TEST(CheckArgs, UsageErrors) {
  const struct {
    std::vector<const char*> argv;
    const char* error;
    const char* arg;
  } cases[] = {
      {{"--explian"}, "unknown option", "--explian"},
      {{"-f"}, "option needs a file name", "-f"},
      {{"--file="}, "option needs a file name", "--file="},
      {{"--ignore=open-block,typo,long-line"}, "unknown finding", "typo"},
      {{"--ignore="}, "unknown finding", ""},
      {{"--ignore=open-block,"}, "unknown finding", ""},
      {{"--file", "x"}, "unknown option", "--file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv[0]);
    check_args a;
    ASSERT_EQ(Parse(c.argv, &a), -1);
    EXPECT_STREQ(a.error, c.error);
    EXPECT_EQ(std::string(a.error_arg, a.error_arg_size), c.arg);
  }
}

TEST(CheckArgs, EveryIdIsFoundByItsName) {
  for (int i = 0; i < CHECK_ID_COUNT; ++i) {
    const char* name = check_id_name(static_cast<check_id>(i));
    EXPECT_EQ(check_id_find(name, strlen(name)), i) << name;
  }
  EXPECT_EQ(check_id_find("open-bloc", 9), CHECK_ID_COUNT);
}

}  // namespace
