#include "check/report.h"

#include <string.h>

#include "gtest/gtest.h"

namespace {

std::string Json(const std::string& bytes) {
  std::string to;
  check_json_escape(&to, bytes.data(), bytes.size());
  return to;
}

// The text of the one row of a page made from `bytes`.
std::string PageText(const std::string& bytes) {
  check_report r;
  r.file_name = "t";
  r.builds.resize(1);
  r.tallies.resize(1);
  r.rows.push_back(check_row{1, bytes, "+", 0, false});
  std::string page;
  check_write_html(&page, r, "0");
  const std::string open = "<code class=\"t\">";
  const size_t from = page.find(open) + open.size();
  return page.substr(from, page.find("</code></div>", from) - from);
}

const std::string kNul("\0", 1);

TEST(CheckReport, EveryByteEscaped) {
  const struct {
    const char* what;
    std::string bytes;
    std::string json;
    std::string html;
  } cases[] = {
      // Plain text and the characters each format must escape.
      {"ascii", "CC = cc", "CC = cc", "CC = cc"},
      {"quote and backslash", "\"a\\b\"", "\\\"a\\\\b\\\"", "&quot;a\\b&quot;"},
      {"markup", "<a & b>", "<a & b>", "&lt;a &amp; b&gt;"},
      // Control bytes: NUL, ESC, DEL; a tab stays a tab on the page.
      {"controls", kNul + "\x1b\x7f\t", "\\u0000\\u001b\\u007f\\t",
       "<span class=\"x\">\\x00</span><span class=\"x\">\\x1b</span>"
       "<span class=\"x\">\\x7f</span>\t"},
      // Valid UTF-8 of 2, 3 and 4 bytes stands as it is.
      {"utf-8", "\xc3\x96 \xe2\x82\xac \xf0\x9f\x94\xa7",
       "\xc3\x96 \xe2\x82\xac \xf0\x9f\x94\xa7",
       "\xc3\x96 \xe2\x82\xac \xf0\x9f\x94\xa7"},
      // Bytes that are no UTF-8: one by one.
      {"stray bytes", "\x80\xff", "\\u0080\\u00ff",
       "<span class=\"x\">\\x80</span><span class=\"x\">\\xff</span>"},
      {"cut short", "\xc3(", "\\u00c3(", "<span class=\"x\">\\xc3</span>("},
      {"cut at the end", "\xe2\x82", "\\u00e2\\u0082",
       "<span class=\"x\">\\xe2</span><span class=\"x\">\\x82</span>"},
      {"overlong", "\xc0\xaf\xe0\x80\xaf", "\\u00c0\\u00af\\u00e0\\u0080\\u00af",
       "<span class=\"x\">\\xc0</span><span class=\"x\">\\xaf</span>"
       "<span class=\"x\">\\xe0</span><span class=\"x\">\\x80</span>"
       "<span class=\"x\">\\xaf</span>"},
      {"surrogate", "\xed\xa0\x80", "\\u00ed\\u00a0\\u0080",
       "<span class=\"x\">\\xed</span><span class=\"x\">\\xa0</span>"
       "<span class=\"x\">\\x80</span>"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080",
       "<span class=\"x\">\\xf4</span><span class=\"x\">\\x90</span>"
       "<span class=\"x\">\\x80</span><span class=\"x\">\\x80</span>"},
      // Valid UTF-8 that a page may not hold raw: a C1 control, a
      // noncharacter.  JSON carries them as they are.
      {"C1 control", "\xc2\x85", "\xc2\x85", "<span class=\"x\">\\xc2\\x85</span>"},
      {"noncharacter", "\xef\xbf\xbe", "\xef\xbf\xbe",
       "<span class=\"x\">\\xef\\xbf\\xbe</span>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Json(c.bytes), c.json);
    EXPECT_EQ(PageText(c.bytes), c.html);
  }
}

TEST(CheckReport, MatrixDiffer) {
  check_report r;
  r.builds.resize(2);
  r.builds[1].spec = "B";
  r.tallies.resize(2);
  r.tallies[1].written = 1;
  r.rows = {{1, "same", "++", 0, false}, {12345678, "differs", "+-", 0, false}};
  std::string all, differ;
  check_write_matrix(&all, r, false, "\n");
  check_write_matrix(&differ, r, true, "\n");
  const std::string head = "build 1\nbuild 2: B\n";
  const std::string tail =
      "build 1: written 0, dropped 0, consumed 0, findings 0\n"
      "build 2: written 1, dropped 0, consumed 0, findings 0\n";
  EXPECT_EQ(all, head + "     1 ++ same\n12345678 +- differs\n" + tail);
  EXPECT_EQ(differ, head + "12345678 +- differs\n" + tail);
}

}  // namespace
