#include "check/checker.h"

#include <string>
#include <vector>

#include "cond/internal.h"
#include "gtest/gtest.h"
#include "tests/support/fake_io.h"

namespace {

using support::FakeRead;
using support::FakeWhy;
using support::FakeWrite;

struct Result {
  int status;
  std::string out;
  std::vector<std::string> findings;  // "LINE id" or "- id" for the command line
};

Result Check(const std::string& text, std::vector<const char*> names = {},
          size_t reads = 1 << 20, int explain = 0) {
  cond_names_clear();
  // Reads of `reads` bytes: small sizes cut lines anywhere.
  support::ResetFakes(text, {reads});
  const std::string* written = support::fake_output.written;
  check_out out, err;
  check_out_open(&out, FakeWrite, FakeWhy, 1, "\n");
  check_out_open(&err, FakeWrite, FakeWhy, 2, "\n");
  check_config config = {"t", explain, 0, 0, names.data(),
                         static_cast<int>(names.size())};
  Result run;
  run.status = check_run(config, FakeRead, FakeWhy, &out, &err);
  run.out = written[1];
  size_t start = 0;
  while (start < written[2].size()) {
    const size_t end = written[2].find('\n', start);
    const std::string line = written[2].substr(start, end - start);
    start = end + 1;
    const size_t id = line.rfind('[');
    const std::string tag = line.substr(id + 1, line.size() - id - 2);
    if (line.compare(0, 2, "t:") == 0) {
      run.findings.push_back(line.substr(2, line.find(':', 2) - 2) + " " + tag);
    } else {
      run.findings.push_back("- " + tag);
    }
  }
  return run;
}

using Findings = std::vector<std::string>;

TEST(Checker, FindingsByLine) {
  const struct {
    const char* what;
    std::string text;
    std::vector<const char*> names;
    Findings want;
  } cases[] = {
      {"clean", "!ifdef A\na\n!else # b\n!endif # A\n", {"A"}, {}},
      {"open blocks, outer first", "!ifdef A\n!iftrue\nx\n", {"A"},
       {"1 open-block", "2 open-block"}},
      {"stray only at level 0", "!iftrue\n!endif\n!endif\n!else\n", {},
       {"3 stray-directive", "4 stray-directive"}},
      // A block opened in a dropped region is counted: its endif is not stray.
      {"if unread in a dropped region", "!iffalse\n!if true\n!endif\n!endif\n",
       {}, {"2 unknown-condition"}},
      {"dead branches also in dropped regions",
       "!iffalse\n!ifdef A\n!else\n!eliftrue\n!else\n!endif\n!endif\n", {"A"},
       {"4 dead-branch", "5 dead-branch"}},
      {"elseif is an else", "!ifdef A\n!elseif B\n!elifdef B\n!endif\n",
       {"A", "B"}, {"2 extra-text", "3 dead-branch"}},
      {"spelling in a dropped region",
       "!iffalse\n!IFDEF A\n!elsif\n!ifdef\n!endif X\n!endif\n", {},
       {"2 keyword-case", "3 unknown-el", "4 empty-condition", "5 extra-text"}},
      {"a misspelt case is one finding", "!ifDEF A\n!ElseIf B\n", {},
       {"1 keyword-case", "2 keyword-case"}},
      {"text bytes", std::string("a\rb\nc\0d\ne\r\r\n\x1a\n", 14), {},
       {"1 text-bytes", "2 text-bytes", "3 text-bytes", "4 text-bytes"}},
      {"final Ctrl-Z and CR LF", "a\r\nb\r\n\x1a", {}, {}},
      {"CR at the very end", "a\r", {}, {"1 text-bytes"}},
      {"names", "!ifdef A B\n!endif\n",
       {"A", "B", "C", "D", "E", "F", "G", "H", "I", "LONGER_THAN_14B", "K"},
       {"- arg-too-long", "- too-many-names", "- unused-name", "- unused-name",
        "- unused-name", "- unused-name", "- unused-name", "- unused-name",
        "- unused-name", "- unused-name"}},
      {"empty names do not count", "!ifdef A\n!endif\n", {"", "A", ""}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t reads : {size_t{1} << 20, size_t{1}, size_t{3}}) {
      SCOPED_TRACE(reads);
      const Result run = Check(c.text, c.names, reads);
      EXPECT_EQ(run.findings, c.want);
      EXPECT_EQ(run.status, c.want.empty() ? 0 : 1);
    }
  }
}

TEST(Checker, LongLinesAndExplainRows) {
  const std::string body(1500, 'x');
  const Result run = Check("!ifdef A\n" + body + "\n!endif\n", {"A"}, 1 << 20, 1);
  EXPECT_EQ(run.findings, Findings{"2 long-line"});
  EXPECT_EQ(run.out, "     1 = !ifdef A\n     2 + " + body.substr(0, 1022) +
                         "\n     2 + " + body.substr(1022) +
                         "\n     3 = !endif\n");
}

TEST(Checker, ReadFailureIsStatusTwo) {
  cond_names_clear();
  support::ResetFakes("");
  check_out out, err;
  check_out_open(&out, FakeWrite, FakeWhy, 1, "\n");
  check_out_open(&err, FakeWrite, FakeWhy, 2, "\n");
  check_config config = {"t", 0, 0, 0, nullptr, 0};
  auto failing = [](unsigned char*, size_t) -> long { return -1; };
  EXPECT_EQ(check_run(config, failing, FakeWhy, &out, &err), 2);
  EXPECT_EQ(support::fake_output.written[2],
            "qondel-check: read error: injected failure\n");
}

}  // namespace
