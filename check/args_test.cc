/*
 * Tests check_parse_args through Parse, which puts a program name in argv[0] so that every case
 * lists only the arguments. The cases cover where options and names may stand, the forms a value
 * can take, how repeated --ignore lists combine, and which usage error names which argument. A
 * last test checks that every finding name maps back to its own id.
 */
#include "check/args.h"

#include <string.h>

#include <string>
#include <vector>

#include "check/session.h"
#include "gtest/gtest.h"

namespace {

int Parse(std::vector<const char*> argv, check_args* a) {
  argv.insert(argv.begin(), "qondel-check");
  // The cast is needed because check_parse_args takes an int count.
  return check_parse_args(static_cast<int>(argv.size()), argv.data(), a);
}

using Names = std::vector<std::string>;

Names NamesOf(const check_args& a) { return Names(a.defs.begin(), a.defs.end()); }

TEST(CheckArgs, OptionsAnywhereBeforeDoubleDash) {
  check_args a;
  ASSERT_EQ(Parse({"DEBUG", "--explain", "-f", "t.mk", "A", "--names", "-"}, &a), 0);
  EXPECT_TRUE(a.explain);
  EXPECT_TRUE(a.names);
  EXPECT_STREQ(a.file, "t.mk");
  EXPECT_EQ(NamesOf(a), (Names{"DEBUG", "A", "-"}));

  // `a` is reused, but check_parse_args resets it first, so --explain from the last parse does not
  // carry over.
  ASSERT_EQ(Parse({"--file=x", "B", "--", "-x", "--explain", "--"}, &a), 0);
  EXPECT_STREQ(a.file, "x");
  EXPECT_FALSE(a.explain);
  EXPECT_EQ(NamesOf(a), (Names{"B", "-x", "--explain", "--"}));
}

// -h is --help, as in qondel-reduce; after "--" it is a name.
TEST(CheckArgs, HelpShortAndLong) {
  for (const char* help : {"-h", "--help"}) {
    SCOPED_TRACE(help);
    check_args a;
    ASSERT_EQ(Parse({"DEBUG", help}, &a), 0);
    EXPECT_TRUE(a.help);
    // After "--" the help option is only a name, so `help` is false here.
    ASSERT_EQ(Parse({"--", help}, &a), 0);
    EXPECT_FALSE(a.help);
    EXPECT_EQ(NamesOf(a), (Names{help}));
  }
}

TEST(CheckArgs, ValuesAfterEqualsOrAsTheNextArgument) {
  check_args a;
  ASSERT_EQ(Parse({"--html", "page.html", "--file", "t.tpl", "--build", "A B",
                   "--builds", "list", "--format", "json", "--ignore",
                   "open-block", "X"},
                  &a),
            0);
  EXPECT_STREQ(a.html, "page.html");
  EXPECT_STREQ(a.file, "t.tpl");
  ASSERT_EQ(a.builds.size(), 2u);
  EXPECT_FALSE(a.builds[0].list);
  EXPECT_STREQ(a.builds[0].text, "A B");
  EXPECT_TRUE(a.builds[1].list);
  EXPECT_STREQ(a.builds[1].text, "list");
  EXPECT_EQ(a.format, CHECK_FORMAT_JSON);
  EXPECT_EQ(a.ignored, check_id_bit(CHECK_OPEN_BLOCK));
  EXPECT_EQ(NamesOf(a), (Names{"X"}));

  // The short option takes its value glued to it; the next argument is a
  // value whatever it looks like.
  ASSERT_EQ(Parse({"-ft.tpl", "--html", "--names", "--build="}, &a), 0);
  EXPECT_STREQ(a.file, "t.tpl");
  EXPECT_STREQ(a.html, "--names");
  EXPECT_FALSE(a.names);
  ASSERT_EQ(a.builds.size(), 1u);
  EXPECT_STREQ(a.builds[0].text, "");
}

TEST(CheckArgs, IgnoreListsAddUp) {
  check_args a;
  // Two --ignore options add their ids together rather than the second replacing the first.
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
      {{"A", "-x"}, "unknown option", "-x"},
      {{"--html"}, "option needs a file name", "--html"},
      {{"--file", ""}, "option needs a file name", "--file"},
      {{"--build"}, "option needs a value", "--build"},
      {{"--htmlx=p"}, "unknown option", "--htmlx=p"},
      {{"--format", "xml"}, "unknown format (text, json or sarif)", "xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv[0]);
    check_args a;
    ASSERT_EQ(Parse(c.argv, &a), -1);
    EXPECT_STREQ(a.error, c.error);
    // error_arg may point into a longer argument ("typo" lies inside the --ignore list), so only
    // error_arg_size bytes are compared.
    EXPECT_EQ(std::string(a.error_arg, a.error_arg_size), c.arg);
  }
}

// --in-place rewrites the file --fix fixes: it needs both.
TEST(CheckArgs, FixAndInPlace) {
  check_args a;
  ASSERT_EQ(Parse({"--fix", "A"}, &a), 0);
  EXPECT_TRUE(a.fix);
  EXPECT_EQ(a.in_place, nullptr);
  ASSERT_EQ(Parse({"-f", "t", "--fix", "--in-place"}, &a), 0);
  EXPECT_STREQ(a.in_place, "");
  ASSERT_EQ(Parse({"-f", "t", "--fix", "--in-place=.bak", "--format=json"}, &a), 0);
  EXPECT_STREQ(a.in_place, ".bak");
  const struct {
    std::vector<const char*> argv;
    const char* arg;
  } refused[] = {
      {{"-f", "t", "--in-place"}, "--in-place"},
      {{"--fix", "--in-place"}, "--in-place"},
      {{"-f", "-", "--fix", "--in-place"}, "--in-place"},
      {{"--fix", "--format=sarif"}, "--format"},
      {{"--fix", "--explain"}, "--explain"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.argv.size());
    // Each refused line fails a check that runs only after every argument is read.
    EXPECT_EQ(Parse(c.argv, &a), -1);
    EXPECT_EQ(std::string(a.error_arg, a.error_arg_size), c.arg);
  }
}

TEST(CheckArgs, EmptyItemsOfIgnoreAreSkipped) {
  check_args a;
  // A leading, trailing or doubled comma adds no id and is not an unknown finding.
  ASSERT_EQ(Parse({"--ignore=open-block,", "--ignore=,long-line,,"}, &a), 0);
  EXPECT_EQ(a.ignored, check_id_bit(CHECK_OPEN_BLOCK) | check_id_bit(CHECK_LONG_LINE));
}

TEST(CheckArgs, EveryIdIsFoundByItsName) {
  for (int i = 0; i < CHECK_ID_COUNT; ++i) {
    const char* name = check_id_name(static_cast<check_id>(i));
    EXPECT_EQ(check_id_find(name, strlen(name)), i) << name;
  }
  // A prefix of a name is not a match: check_id_find returns CHECK_ID_COUNT for a name it does not
  // know.
  EXPECT_EQ(check_id_find("open-bloc", 9), CHECK_ID_COUNT);
}

}  // namespace
