#include "check/checker.h"

#include <string>
#include <vector>

#include "check/fix.h"
#include "check/messages.h"
#include "cond/reader.h"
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
  std::vector<check_finding> records;
};

// Collects the records the sink is given.
struct Collect : check_sink {
  explicit Collect(std::vector<check_finding>* to) : records(to) {}
  void take(const check_finding& f) override { records->push_back(f); }
  std::vector<check_finding>* records;
};

Result Check(const std::string& text, std::vector<const char*> names = {},
          size_t reads = 1 << 20, int explain = 0) {
  // Reads of `reads` bytes: small sizes cut lines anywhere.
  support::FakeInput in = support::MakeInput(text, {reads});
  support::FakeOutput written;
  check_out out, err;
  check_out_open(&out, FakeWrite, FakeWhy, &written, 1, "\n");
  check_out_open(&err, FakeWrite, FakeWhy, &written, 2, "\n");
  check_config config = {"t", explain, 0, 0, names.data(),
                         static_cast<int>(names.size())};
  Result run;
  Collect collect(&run.records);
  check_raw_source source(FakeRead, FakeWhy, &in);
  run.status = check_run(config, &source, &out,
                         &collect, &err);
  check_out_flush(&err);
  run.out = written.written[1];
  for (const check_finding& f : run.records) {
    run.findings.push_back(
        (f.line == 0 ? std::string("-") : std::to_string(f.line)) + " " +
        check_id_name(f.id));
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
      {"make expressions", "!IF \"$(CFG)\" == \"R\"\n!ENDIF\n!ifdef A,B\n!endif\n",
       {"A"}, {"1 make-expression", "2 keyword-case", "3 make-expression",
        "- unused-name"}},
      {"misspelt and unconditional", "!ifdef A\n!error x\n!endif\n!endf\n",
       {"A"}, {"2 unconditional-directive", "4 misspelt-keyword"}},
      {"indented, byte-order mark", "\xEF\xBB\xBF!ifdef A\n  !ifdef A\n", {"A"},
       {"1 byte-order-mark", "2 indented-directive", "- unused-name"}},
      {"pattern escape", "!if$INCLUDE C:\\W\\H\n!endif\n", {},
       {"1 pattern-escape"}},
      {"text bytes", std::string("a\rb\nc\0d\ne\r\r\n\x1a\n", 14), {},
       {"1 text-bytes", "2 text-bytes", "3 text-bytes", "4 text-bytes"}},
      {"final Ctrl-Z and CR LF", "a\r\nb\r\n\x1a", {}, {}},
      {"CR at the very end", "a\r", {}, {"1 text-bytes"}},
      {"a byte-order mark alone", "\xEF\xBB\xBF", {}, {"1 byte-order-mark"}},
      {"CR at the very end of a later line", "x\ny\r", {}, {"2 text-bytes"}},
      // Lines are counted in blocks of bytes: a stretch of more LFs than a
      // byte counts is counted whole.
      {"a stretch of 300 blank lines", "x\n" + std::string(300, '\n') + "!endif\n",
       {}, {"302 stray-directive"}},
      {"a stretch of 511 blank lines", std::string(511, '\n') + "!endif\n", {},
       {"512 stray-directive"}},
      {"names", "!ifdef A B\n!endif\n",
       {"A", "B", "C", "D", "E", "F", "G", "H", "I", "LONGER_THAN_14B", "K"},
       {"- arg-too-long", "- too-many-names", "- unused-name", "- unused-name",
        "- unused-name", "- unused-name", "- unused-name", "- unused-name",
        "- unused-name", "- unused-name"}},
      {"empty names do not count", "!ifdef A\n!endif\n", {"", "A", ""}, {}},
      // qondel compares 14 bytes: a name or a word of exactly that many is
      // whole.
      {"names and words of fourteen bytes", "!ifdef FOURTEEN_BYTES OTHER_14_BYTES\n!endif\n",
       {"FOURTEEN_BYTES"}, {}},
      // Lines between directives are taken as runs unless every piece is
      // listed: what stands in such a run is found all the same.
      {"in runs of CR LF lines",
       "a\r\nb\r\n\t !ifdef A\r\n\tcc\r\n" + std::string(1022, 'y') +
           "!endif\r\nz\rq\r\nw\r\n",
       {}, {"3 indented-directive", "5 long-line", "5 stray-directive",
            "6 text-bytes"}},
      {"the rest of a long line begins a run",
       std::string(1022, 'z') + "tail\nb\n\t!ifdef A\n", {},
       {"3 indented-directive"}},
      {"a byte-order mark before a run", "\xEF\xBB\xBF!ifdef A\nb\n", {},
       {"1 byte-order-mark"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<check_finding> listed;
    for (int explain : {1, 0}) {
      for (size_t reads : {size_t{1} << 20, size_t{1}, size_t{3}}) {
        SCOPED_TRACE(std::to_string(reads) + (explain ? " listed" : ""));
        const Result run = Check(c.text, c.names, reads, explain);
        EXPECT_EQ(run.findings, c.want);
        EXPECT_EQ(run.status, c.want.empty() ? 0 : 1);
        // Whether each piece is listed or runs are taken whole, the
        // findings are told alike, down to their columns and texts.
        if (explain) listed = run.records;
        ASSERT_EQ(run.records.size(), listed.size());
        for (size_t i = 0; i < listed.size(); ++i) {
          EXPECT_EQ(run.records[i].column, listed[i].column);
          EXPECT_EQ(check_message(run.records[i]), check_message(listed[i]));
        }
      }
    }
  }
}

TEST(Checker, LongLinesAndExplainRows) {
  const std::string body(1500, 'x');
  const Result run = Check("!ifdef A\n" + body + "\n!endif\n", {"A"}, 1 << 20, 1);
  // The pieces give the same output as the line read whole.
  EXPECT_EQ(run.findings, Findings{});
  EXPECT_EQ(run.out, "     1 = !ifdef A\n     2 + " + body.substr(0, 1022) +
                         "\n     2 + " + body.substr(1022) +
                         "\n     3 = !endif\n");
}

TEST(Checker, ReadFailureIsStatusTwo) {
  support::FakeOutput written;
  check_out out, err;
  check_out_open(&out, FakeWrite, FakeWhy, &written, 1, "\n");
  check_out_open(&err, FakeWrite, FakeWhy, &written, 2, "\n");
  check_config config = {"t", 0, 0, 0, nullptr, 0};
  auto failing = [](void*, unsigned char*, size_t) -> long { return -1; };
  check_text_sink told(&err);
  check_raw_source source(failing, FakeWhy, nullptr);
  EXPECT_EQ(check_run(config, &source, &out,
                      &told, &err),
            2);
  check_out_flush(&err);
  EXPECT_EQ(written.written[2], "qondel-check: t: injected failure\n");
}

// The records carry what the text form shows, and notes with their places.
TEST(Checker, RecordsWithColumnsAndNotes) {
  const Result run =
      Check("!ifdef A\n!else\n  x\n!else\n!endif\n", {"A"});
  ASSERT_EQ(run.records.size(), 1u);
  const check_finding& f = run.records[0];
  EXPECT_EQ(f.id, CHECK_DEAD_BRANCH);
  EXPECT_EQ(f.line, 4u);
  EXPECT_EQ(f.column, 1u);
  EXPECT_EQ(f.length, 5u);  // "!else"
  ASSERT_EQ(f.args.size(), 1u);
  EXPECT_EQ(f.args[0].text, "!else");
  EXPECT_EQ(check_message(f),
            "'!else' comes after this block's '!else': it can never be chosen");
  ASSERT_EQ(f.notes.size(), 1u);
  EXPECT_EQ(f.notes[0].line, 2u);
  EXPECT_EQ(f.notes[0].column, 1u);
}

// Names the filter matches byte for byte where a word starts are used and
// defined, however the list splits into words.
TEST(Checker, NamesAsTheFilterComparesThem) {
  for (const char* name : {"A B", "A#B", "GR\xC3\x96SSE"}) {
    SCOPED_TRACE(name);
    const Result run = Check(std::string("!ifdef ") + name + "\nx\n!endif\n",
                             {name});
    EXPECT_EQ(run.findings, Findings{});
  }
}

// A fix is offered where one rewrite of the line says what the finding
// does, and none where it takes more.
TEST(Checker, FixesWhereOneLineSaysIt) {
  const struct {
    const char* text;
    std::vector<const char*> names;
    const char* fixed;  // the line the first finding's fix gives; "" none
  } cases[] = {
      {"!ifdef !A\n!endif\n", {}, "!ifndef A"},
      {"!ifndef !A\n!endif\n", {}, "!ifdef A"},
      // "not A, or B" is no one list.
      {"!ifdef B !A\n!endif\n", {"B"}, ""},
      {"!ifdef !A B C\n!endif\n", {"B"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result run = Check(c.text, c.names);
    ASSERT_FALSE(run.records.empty());
    const check_fix& fix = run.records[0].fix;
    EXPECT_EQ(fix.line == 0 ? std::string() : check_fix_applied(fix), c.fixed);
  }
}

// Blocks deeper than qondel counts: what the message says of the others
// and of the '!endif' lines left over, for one such directive and for two.
TEST(Checker, DepthLimitToldOnceForAll) {
  const size_t deepest = static_cast<size_t>(COND_MAX_DEPTH);
  for (size_t over : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(over);
    std::string text;
    for (size_t i = 0; i < deepest + over; ++i) text += "!iftrue\n";
    for (size_t i = 0; i < deepest + over; ++i) text += "!endif\n";
    const Result run = Check(text);
    ASSERT_EQ(run.findings, Findings{std::to_string(deepest + 1) + " depth-limit"});
    const std::string message = check_message(run.records[0]);
    EXPECT_EQ(message.find("the same holds for all") != std::string::npos, over > 1);
    EXPECT_NE(message.find(over == 1 ? "the '!endif' line left over finds no block"
                                     : "the 2 '!endif' lines they leave over find no block"),
              std::string::npos)
        << message;
  }
}

// A run repeats with other names: nothing of the first is left.
TEST(Checker, RunsRepeat) {
  EXPECT_EQ(Check("!ifdef A\n!endif\n", {"B"}).findings,
            Findings{"- unused-name"});
  EXPECT_EQ(Check("!ifdef A\n!endif\n", {"A"}).findings, Findings{});
}

}  // namespace
