#include "check/fix.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

check_fix Replace(unsigned long line, const std::string& text, size_t start,
                  size_t size, const std::string& to) {
  return check_fix_replace(line, text.data(), text.size(), start, size, to);
}

TEST(CheckFix, MergedIntoOneEditOfTheLine) {
  const std::string line = "!if$P C:\\A D:\\B";
  check_fix fix = Replace(1, line, 9, 0, "\\");
  // The same edit again is counted once; another range is added in order.
  EXPECT_EQ(check_fix_merge(&fix, Replace(1, line, 9, 0, "\\")), 0);
  EXPECT_EQ(check_fix_merge(&fix, Replace(1, line, 13, 0, "\\")), 0);
  EXPECT_EQ(check_fix_merge(&fix, Replace(1, line, 0, 1, "!")), 0);
  ASSERT_EQ(fix.edits.size(), 3u);
  EXPECT_EQ(fix.edits[0].start, 0u);
  EXPECT_EQ(check_fix_applied(fix), "!if$P C:\\\\A D:\\\\B");
  // Two different rewrites of the same bytes cannot both be right: the
  // fix stays as it was.
  EXPECT_EQ(check_fix_merge(&fix, Replace(1, line, 8, 3, "X")), -1);
  EXPECT_EQ(check_fix_merge(&fix, Replace(1, line, 9, 0, "/")), -1);
  EXPECT_EQ(check_fix_merge(&fix, Replace(2, "x", 0, 1, "y")), -1);
  EXPECT_EQ(check_fix_applied(fix), "!if$P C:\\\\A D:\\\\B");
}

TEST(CheckFix, TemplateKeepsEveryByteOutsideTheFixes) {
  const struct {
    const char* what;
    std::string text;
    std::vector<check_fix> fixes;
    std::string want;
    unsigned long skipped;
  } cases[] = {
      {"CR LF and a Ctrl-Z with text after it",
       "a\r\n!IFDEF A\r\nb\r\n\x1a!IFDEF A\r\n",
       {Replace(2, "!IFDEF A", 1, 5, "ifdef")},
       "a\r\n!ifdef A\r\nb\r\n\x1a!IFDEF A\r\n", 0},
      {"two lines, the last without a line end",
       "  !ifdef A\nx\n!ENDIF",
       {Replace(3, "!ENDIF", 1, 5, "endif"), Replace(1, "  !ifdef A", 0, 2, "")},
       "!ifdef A\nx\n!endif", 0},
      {"a line whose bytes are not as read",
       "!IF\rDEF A\n", {Replace(1, "!IFDEF A", 1, 5, "ifdef")},
       "!IF\rDEF A\n", 1},
      {"a line past the end", "a\n", {Replace(5, "x", 0, 1, "y")}, "a\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned long skipped = 0;
    unsigned long applied = 0;
    EXPECT_EQ(check_fix_template(c.text, c.fixes, &skipped, &applied), c.want);
    EXPECT_EQ(skipped, c.skipped);
  }
}

}  // namespace
