#include "check/report.h"

#include <string.h>

#include <functional>

#include "check/json_writer.h"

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
      // The edges of those ranges, in sequences of 2, 3 and 4 bytes: U+009F
      // and U+00A0; U+FDCF, U+FDD0, U+FDEF and U+FDF0; U+1FFFD, U+1FFFE and
      // U+10FFFF.
      {"C1 control, last", "\xc2\x9f", "\xc2\x9f", "<span class=\"x\">\\xc2\\x9f</span>"},
      {"after the C1 controls", "\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
      {"before U+FDD0", "\xef\xb7\x8f", "\xef\xb7\x8f", "\xef\xb7\x8f"},
      {"U+FDD0", "\xef\xb7\x90", "\xef\xb7\x90",
       "<span class=\"x\">\\xef\\xb7\\x90</span>"},
      {"U+FDEF", "\xef\xb7\xaf", "\xef\xb7\xaf",
       "<span class=\"x\">\\xef\\xb7\\xaf</span>"},
      {"after U+FDEF", "\xef\xb7\xb0", "\xef\xb7\xb0", "\xef\xb7\xb0"},
      {"before a plane's noncharacters", "\xf0\x9f\xbf\xbd", "\xf0\x9f\xbf\xbd",
       "\xf0\x9f\xbf\xbd"},
      {"a plane's noncharacter", "\xf0\x9f\xbf\xbe", "\xf0\x9f\xbf\xbe",
       "<span class=\"x\">\\xf0\\x9f\\xbf\\xbe</span>"},
      {"the last noncharacter", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf",
       "<span class=\"x\">\\xf4\\x8f\\xbf\\xbf</span>"},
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

// Rows kept in a temporary file come back as they went in, and every
// report written from them is the report written from rows held, whether
// it is gathered whole or handed on a block at a time.
struct Gather : check_doc_out {
  explicit Gather(std::string* to) : text(to) {}
  int put(const char* bytes, size_t size) override {
    text->append(bytes, size);
    return 0;
  }
  std::string* text;
};

// A report of template t.tpl for two builds, the second one "B".
check_report TwoBuilds() {
  check_report r;
  r.file_name = "t.tpl";
  r.builds.resize(2);
  r.builds[1].spec = "B";
  r.tallies.resize(2);
  return r;
}

TEST(CheckReport, RowsFromAFileAsHeld) {
  check_report held = TwoBuilds();
  held.findings.push_back(
      check_reported{check_found(static_cast<check_id>(0), 2, 1, 0), 0});
  // Empty text, every byte, and rows long enough that the file's blocks
  // end inside one.
  std::string every;
  for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  for (unsigned long line = 1; line <= 400; ++line) {
    const std::string text = line % 3 == 0 ? std::string()
                             : line % 3 == 1 ? every
                                             : std::string(line * 7, 'x');
    held.rows.push_back(check_row{line, text, line % 2 ? "+-" : "==",
                                  static_cast<int>(line % 5), line % 2 == 0});
  }
  check_row_file file;
  ASSERT_TRUE(file.open());
  for (const check_row& row : held.rows) file.add(row);
  check_report kept = held;
  kept.rows.clear();
  kept.row_file = &file;
  for (int twice = 0; twice < 2; ++twice) {
    check_row_reader reader(kept);
    size_t i = 0;
    while (const check_row* row = reader.next()) {
      ASSERT_LT(i, held.rows.size());
      const check_row& want = held.rows[i++];
      EXPECT_EQ(row->line, want.line);
      EXPECT_EQ(row->text, want.text);
      EXPECT_EQ(row->marks, want.marks);
      EXPECT_EQ(row->depth, want.depth);
      EXPECT_EQ(row->directive, want.directive);
    }
    EXPECT_EQ(i, held.rows.size());
  }
  const struct {
    const char* what;
    void (*write)(check_doc*, const check_report&);
  } writers[] = {
      {"matrix", [](check_doc* d, const check_report& r) {
         check_write_matrix(d, r, false, "\r\n");
       }},
      {"differ", [](check_doc* d, const check_report& r) {
         check_write_matrix(d, r, true, "\n");
       }},
      {"json", [](check_doc* d, const check_report& r) {
         check_write_json(d, r, "1", "\n");
       }},
      {"html", [](check_doc* d, const check_report& r) {
         check_write_html(d, r, "1");
       }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.what);
    check_doc whole;
    w.write(&whole, held);
    std::string handed;
    Gather gather(&handed);
    check_doc blocks;
    blocks.to = &gather;
    w.write(&blocks, kept);
    EXPECT_TRUE(blocks.text.empty());
    EXPECT_GT(whole.text.size(), 100000u);
    EXPECT_TRUE(handed == whole.text);
  }
  EXPECT_EQ(file.error(), nullptr);
}

// Findings made as a report reads them (check_later) are written as the
// same findings held, after those held, in JSON and SARIF alike.
struct Later : check_later {
  std::vector<check_reported> left;
  size_t taken = 0;
  size_t count() const override { return left.size(); }
  bool next(check_reported* f) override {
    if (taken == left.size()) return false;
    *f = left[taken++];
    return true;
  }
};

TEST(CheckReport, FindingsMadeLaterAsHeld) {
  check_report held = TwoBuilds();
  for (unsigned long line = 1; line <= 4; ++line) {
    check_finding f = check_found(CHECK_NO_BUILD_WRITES, line * 10, 1, 0);
    f.args = {check_arg::bytes(""), check_arg::count(line), check_arg::count(2),
              check_arg::count(line != 1)};
    held.findings.push_back(check_reported{f, line == 1 ? 2 : 0});
  }
  const struct {
    const char* what;
    void (*write)(check_doc*, const check_report&);
  } writers[] = {
      {"json", [](check_doc* d, const check_report& r) {
         check_write_json(d, r, "1", "\n");
       }},
      {"sarif", [](check_doc* d, const check_report& r) {
         check_write_sarif(d, r, "1", "\n");
       }},
  };
  for (size_t kept = 0; kept <= held.findings.size(); ++kept) {
    for (const auto& w : writers) {
      SCOPED_TRACE(std::string(w.what) + ", " + std::to_string(kept) + " held");
      check_doc whole;
      w.write(&whole, held);
      check_report split = held;
      Later later;
      later.left.assign(held.findings.begin() + static_cast<long>(kept),
                        held.findings.end());
      split.findings.resize(kept);
      split.later = &later;
      check_doc made;
      w.write(&made, split);
      EXPECT_EQ(made.text, whole.text);
      EXPECT_EQ(later.taken, later.left.size());
    }
  }
}

// The writer parts items with commas, lays a container out on its line or
// one item a line, and ends the document with a line end.
TEST(CheckJsonWriter, CommasAndLayout) {
  const struct {
    const char* what;
    std::function<void(check_json*)> write;
    const char* json;
  } cases[] = {
      {"one line",
       [](check_json* j) {
         j->object();
         j->key("a");
         j->number(1);
         j->key("b");
         j->array();
         j->string("x\"");
         j->null();
         j->end();
         j->end();
       },
       "{\"a\": 1, \"b\": [\"x\\\"\", null]}\n"},
      {"empty containers",
       [](check_json* j) {
         j->object_lines();
         j->key("list");
         j->array_lines();
         j->end();
         j->key("map");
         j->object();
         j->end();
         j->end();
       },
       "{\n\"list\": [\n],\n\"map\": {}\n}\n"},
      {"one item a line, inside one line",
       [](check_json* j) {
         j->array();
         j->object_lines();
         j->key("rows");
         j->array_lines();
         j->number(1);
         j->json("\"made\"");
         j->end();
         j->end();
         j->end();
       },
       "[{\n\"rows\": [\n1,\n\"made\"\n]\n}]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string to;
    check_json j(&to, "\n");
    c.write(&j);
    EXPECT_EQ(to, c.json);
  }
}

// A document handed on piece by piece: the string may be emptied between
// items, and the writer still parts them.
TEST(CheckJsonWriter, WritesIntoAStringEmptiedBetweenItems) {
  std::string to, all;
  check_json j(&to, "\r\n");
  j.array_lines();
  for (unsigned long n = 1; n <= 3; ++n) {
    j.number(n);
    all += to;
    to.clear();
  }
  j.end();
  all += to;
  EXPECT_EQ(all, "[\r\n1,\r\n2,\r\n3\r\n]\r\n");
}

// As deep as the writer holds, and a key longer than it writes in one
// piece.
TEST(CheckJsonWriter, AtItsLimits) {
  std::string to;
  check_json j(&to, "\n");
  for (size_t i = 0; i < CHECK_JSON_DEPTH; ++i) j.array();
  for (size_t i = 0; i < CHECK_JSON_DEPTH; ++i) j.end();
  EXPECT_EQ(to, std::string(CHECK_JSON_DEPTH, '[') +
                    std::string(CHECK_JSON_DEPTH, ']') + "\n");
  const std::string name(100, 'k');
  to.clear();
  j.object();
  j.key("a");
  j.number(1);
  j.key(name.data(), name.size());
  j.number(2);
  j.end();
  EXPECT_EQ(to, "{\"a\": 1, \"" + name + "\": 2}\n");
}

}  // namespace
