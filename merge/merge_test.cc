/*
 * Tests merge_pairs, written_form and read_pair_list from tables of cases. Each merge case is
 * written as Given entries; Pairs turns them into Pair values, parsing every spec with the
 * checker's check_build_parse, and hands them to merge_pairs. A successful merge is checked
 * against its exact template text. A refused one is checked through Problems, which renders its
 * problems the way the header describes. Because each table is compared as whole strings, the
 * order of blocks, of conditions and of reported problems is all part of what is tested.
 */
#include "merge/merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/builds.h"

namespace merge {
namespace {

// A pair as a test writes it. The bytes are a std::string so a case can build them, as with
// std::string(1021, 'x'), or hold a NUL.
struct Given {
  const char* spec;
  const char* file;
  std::string bytes;
};

// Copies each Given into a Pair and fills its build from the spec. A spec that fails to parse is
// recorded as a test failure but still pushed, so the merge runs and any later failure shows up as
// well; why and bad are only the parser's outputs and go unread.
std::vector<Pair> Pairs(const std::vector<Given>& given) {
  std::vector<Pair> pairs;
  for (const Given& g : given) {
    Pair p;
    p.spec = g.spec;
    p.file = g.file;
    p.bytes = g.bytes;
    const char* why;
    std::string bad;
    EXPECT_EQ(check_build_parse(p.spec.data(), p.spec.size(), &p.build, &why, &bad), 0);
    pairs.push_back(p);
  }
  return pairs;
}

// One problem per line as FILE:LINE: REASON, with the ":LINE" left out when line is 0. For example
// {"a", 2, "r"} gives "a:2: r" and {"b", 0, "r"} gives "b: r".
std::string Problems(const Result& r) {
  std::string s;
  for (const Problem& p : r.problems)
    s += p.file + (p.line != 0 ? ":" + std::to_string(p.line) : std::string()) + ": " +
         p.reason + "\n";
  return s;
}

// The expected templates show the shapes the merge chooses. A line common to all makefiles stays
// bare. Differing runs become !ifdef/!elifdef/!else chains or a !ifndef. Builds told apart only by
// a variable get !if$NAME. Blocks are nested when no single condition picks exactly the builds
// that share a line.
TEST(Merge, TemplatesAPersonWouldKeep) {
  struct Case {
    const char* name;
    std::vector<Given> given;
    std::string templ;
  } cases[] = {
      {"one line each",
       {{"BOR", "makefile.bor", "CC = bcc\nall: x\n"},
        {"MSC", "makefile.msc", "CC = cl\nall: x\n"},
        {"TC", "makefile.tc", "CC = tcc\nall: x\n"}},
       "!ifdef BOR\nCC = bcc\n!elifdef MSC\nCC = cl\n!else\nCC = tcc\n!endif\nall: x\n"},
      {"a line only some have",
       {{"BOR", "a", "x\ny\n"}, {"MSC", "b", "x\n"}, {"TC", "c", "x\ny\n"}},
       "x\n!ifndef MSC\ny\n!endif\n"},
      {"by a variable",
       {{"CC=bcc", "a", "x\nbcc\n"}, {"CC=cl", "b", "x\ncl\n"}},
       "x\n!if$CC bcc\nbcc\n!else\ncl\n!endif\n"},
      // A continued line stays whole: no directive inside it.
      {"continued lines",
       {{"A", "a", "OBJS = a.obj \\\n  b.obj\nz\n"}, {"B", "b", "OBJS = a.obj \\\n  c.obj\nz\n"}},
       "!ifdef A\nOBJS = a.obj \\\n  b.obj\n!else\nOBJS = a.obj \\\n  c.obj\n!endif\nz\n"},
      // A directive qondel does not know is written in every build: one
      // that every makefile has at the same place is a shared line.
      {"include everywhere",
       {{"A", "a", "x\n!include \"a.mk\"\ny\n"}, {"B", "b", "w\n!include \"a.mk\"\ny\n"}},
       "!ifdef A\nx\n!else\nw\n!endif\n!include \"a.mk\"\ny\n"},
      // Line ends and a Ctrl-Z are what qondel writes anyway; a family
      // kept in CR LF gets a template in CR LF.
      {"dos files",
       {{"A", "a", "x\r\ny\r\n\x1a"}, {"B", "b", "x\r\nz\r\n"}},
       "x\r\n!ifdef A\r\ny\r\n!else\r\nz\r\n!endif\r\n"},
      // Upper-case !IF is a line of the makefile's own make, not qondel's.
      {"nmake directives",
       {{"A", "a", "!IF 1\nx\n!ENDIF\n"}, {"B", "b", "!IF 1\ny\n!ENDIF\n"}},
       "!IF 1\n!ifdef A\nx\n!else\ny\n!endif\n!ENDIF\n"},
      // The same makefile for two builds is one makefile.
      {"shared makefile",
       {{"A", "a", "x\n"}, {"B", "a", "x\n"}, {"C", "c", "y\n"}},
       "!ifndef C\nx\n!else\ny\n!endif\n"},
      {"all alike", {{"A", "a", "x\n"}, {"B", "b", "x\n"}}, "x\n"},
      {"the same last line ending in a backslash",
       {{"A", "a", "x\nOBJS = a \\\n"}, {"B", "b", "y\nOBJS = a \\\n"}},
       "!ifdef A\nx\n!else\ny\n!endif\nOBJS = a \\\n"},
      // One byte short of the cut, the '!' is inside the first piece.
      {"a long line",
       {{"A", "a", std::string(1021, 'x') + "!message a\n"}, {"B", "b", "y\n"}},
       "!ifdef A\n" + std::string(1021, 'x') + "!message a\n!else\ny\n!endif\n"},
      {"last line without a line end",
       {{"A", "a", "x\nlast"}, {"B", "b", "y\nlast"}},
       "!ifdef A\nx\n!else\ny\n!endif\nlast"},
      // No one condition selects X and Y but not the build with both:
      // blocks inside blocks.
      {"nested",
       {{"X", "a", "x\n"}, {"X Y", "b", "xy\n"}, {"Y", "c", "x\n"}},
       "!ifndef Y\nx\n!endif\n!ifndef X\nx\n!endif\n!ifdef Y\n!ifdef X\nxy\n!endif\n!endif\n"},
  };
  // SCOPED_TRACE labels every failure with the case's name, and the problems are streamed so that
  // a refusal shows its reasons.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = merge_pairs(Pairs(c.given), Options());
    EXPECT_TRUE(r.ok) << Problems(r);
    EXPECT_EQ(r.templ, c.templ);
  }
}

TEST(Merge, Refusals) {
  struct Case {
    const char* name;
    std::vector<Given> given;
    const char* problems;
  } cases[] = {
      {"qondel's own directives",
       {{"A", "a", "x\n!ifdef X\n!else\n!endif\n!elif\n!ifxyz\n"}, {"B", "b", "x\n! if\n"}},
       "a:2: qondel reads this line as its own directive\n"
       "a:3: qondel reads this line as its own directive\n"
       "a:4: qondel reads this line as its own directive\n"
       "a:5: qondel reads this line as its own directive\n"
       "a:6: qondel reads this line as its own directive\n"
       "b:2: qondel reads this line as its own directive\n"},
      {"an include not in every makefile",
       {{"A", "a", "x\n!include a\n"}, {"B", "b", "x\n"}},
       "a:2: qondel writes this directive in every build, and not every makefile has it here\n"},
      {"includes in another order",
       {{"A", "a", "!message 1\n!message 2\n"}, {"B", "b", "!message 2\n!message 1\n"}},
       "b:1: qondel writes this directive in every build, and not every makefile has it here\n"
       "a:1: qondel writes this directive in every build, and not every makefile has it here\n"},
      {"a CR inside a line",
       {{"A", "a", "x\ry\r\n"}, {"B", "b", "x\n\r"}},
       "a:1: a CR inside a line (qondel drops it)\n"
       "b:2: a CR inside a line (qondel drops it)\n"},
      {"the same build twice",
       {{"A", "a", "x\n"}, {"A", "b", "y\n"}},
       "b: the build 'A' is given twice, with a and b, which differ\n"},
      {"a name cut at 14 bytes",
       {{"ABCDEFGHIJKLMNa", "a", "x\n"}, {"ABCDEFGHIJKLMNb", "b", "y\n"}},
       "b: qondel cannot tell the build 'ABCDEFGHIJKLMNb' from 'ABCDEFGHIJKLMNa' (a): "
       "qondel keeps 14 bytes of a name\n"},
      {"more than ten names",
       {{"A B C D E F G H I J K", "a", "x\n"}, {"A B C D E F G H I J L", "b", "y\n"}},
       "b: qondel cannot tell the build 'A B C D E F G H I J L' from "
       "'A B C D E F G H I J K' (a): qondel keeps 10 names\n"},
      {"nothing tells them apart",
       {{"A CC=x", "a", "x\n"}, {"A", "b", "y\n"}},
       "b: qondel cannot tell the build 'A' from 'A CC=x' (a)\n"},
      // qondel reads a long line in pieces of 1022 bytes: one that begins
      // with a directive is one.
      {"a directive past byte 1022",
       {{"A", "a", std::string(1022, 'x') + "!message a\n"}, {"B", "b", "y\n"}},
       "a:1: past byte 1022 the line goes on with what qondel reads as a directive\n"},
      {"an if past byte 1022",
       {{"A", "a", "y\n" + std::string(1022, 'x') + "!ifdef A\n"}, {"B", "b", "y\n"}},
       "a:2: qondel reads this line as its own directive\n"},
      {"different last lines without a line end",
       {{"A", "a", "x"}, {"B", "b", "y\n"}},
       "a:1: the last line has no line end or ends in '\\', and not every makefile ends "
       "with it\n"},
      {"different last lines ending in a backslash",
       {{"A", "a", "x\ny \\\n"}, {"B", "b", "x\nz \\\n"}},
       "a:2: the last line has no line end or ends in '\\', and not every makefile ends "
       "with it\n"
       "b:2: the last line has no line end or ends in '\\', and not every makefile ends "
       "with it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = merge_pairs(Pairs(c.given), Options());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(Problems(r), c.problems);
    EXPECT_EQ(r.templ, "");
  }
}

// Each build gets its own makefile, differing in the echoed number, so no two builds share one and
// every build needs its own bit. 64 builds fill the 64-bit Set exactly; 65 go one past kMaxBuilds.
TEST(Merge, AtMostSixtyFourBuilds) {
  for (size_t n : {size_t{64}, size_t{65}}) {
    SCOPED_TRACE(n);
    std::vector<Given> given;
    std::vector<std::string> names(n), bytes(n);
    for (size_t i = 0; i < n; ++i) {
      names[i] = "B" + std::to_string(i);
      bytes[i] = "all:\n\techo " + std::to_string(i) + "\n";
    }
    // The names are kept in their own vector so the c_str() pointers stay valid until Pairs copies
    // them into std::string.
    for (size_t i = 0; i < n; ++i) given.push_back(Given{names[i].c_str(), names[i].c_str(), bytes[i]});
    const Result r = merge_pairs(Pairs(given), Options());
    // ok is expected exactly when n is at most kMaxBuilds: true for 64, false for 65.
    EXPECT_EQ(r.ok, n <= kMaxBuilds) << Problems(r);
  }
}

// Erases the last "!endif\n" and everything after it, so shared lines that follow the last block
// go too. A template without "!endif\n" is left unchanged.
void DropLastDirective(std::string* templ) {
  const size_t at = templ->rfind("!endif\n");
  if (at != std::string::npos) templ->erase(at);
}

TEST(Merge, TheProofCatchesABrokenMerge) {
  const std::vector<Pair> pairs =
      Pairs({{"A", "a", "x\ny\nz\n"}, {"B", "b", "x\nw\nz\n"}});
  Options broken;
  broken.corrupt = DropLastDirective;
  const Result r = merge_pairs(pairs, broken);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(Problems(r),
            "a:3: the template does not make this line in the build 'A' (the merge is "
            "wrong: please report it)\n"
            "b:3: the template does not make this line in the build 'B' (the merge is "
            "wrong: please report it)\n");
  EXPECT_EQ(r.templ, "");
  EXPECT_TRUE(merge_pairs(pairs, Options()).ok);
}

// An empty input stays empty, and a last line without a line end gets none. A bare LF becomes CR
// LF and an existing CR LF is kept. A Ctrl-Z drops itself and everything after it. A NUL passes
// through unchanged. The literal "a\n\x1a" "b\n" is split in two so that the hex escape stops
// before 'b'.
TEST(Merge, WrittenForm) {
  const struct {
    std::string bytes, written;
  } cases[] = {
      {"", ""},
      {"a\nb", "a\r\nb"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\n\x1a" "b\n", "a\r\n"},
      {std::string("a\0b\n", 4), std::string("a\0b\r\n", 5)},
  };
  for (const auto& c : cases) EXPECT_EQ(written_form(c.bytes), c.written);
}

// Only each pair's spec and file are checked, rendered as SPEC|FILE; in order. A line with a
// single word gives an empty spec. A quoted word keeps its blank. A '#' word ends the line, a
// blank line is skipped, and a CR before the LF is accepted.
TEST(Merge, PairLists) {
  const struct {
    const char* text;
    int status;
    const char* read;  // SPEC|FILE; ...
  } cases[] = {
      {"BOR CC=bcc makefile.bor\nMSC makefile.msc\n", 0,
       "BOR CC=bcc|makefile.bor;MSC|makefile.msc;"},
      {"# builds\n\n  A \"my file.mak\"  # the first\r\n", 0, "A|my file.mak;"},
      {"makefile.gen\n", 0, "|makefile.gen;"},
      {"A B=1\n", -1, ""},
      {"A -B\n", -1, ""},
      {"A \"x\n", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Pair> pairs;
    unsigned long line;
    std::string why;
    EXPECT_EQ(read_pair_list(c.text, &pairs, &line, &why), c.status) << why;
    std::string read;
    for (const Pair& p : pairs) read += p.spec + "|" + p.file + ";";
    // The read pairs are compared only on success; for a failing list just the -1 status is
    // checked, and what it leaves in pairs is not.
    if (c.status == 0) {
      EXPECT_EQ(read, c.read);
    }
  }
}

}  // namespace
}  // namespace merge
