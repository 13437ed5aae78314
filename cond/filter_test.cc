#include <stdlib.h>

#include <string>
#include <vector>

#include "cond/cond.h"
#include "cond/reader.h"
#include "gtest/gtest.h"

namespace {

// Runs `lines` through a filter set up as the tool sets it and returns the
// lines written, joined.
std::string Filter(const std::vector<std::string>& lines,
                   const std::vector<std::string>& names = {},
                   cond_state* end_state = nullptr) {
  cond_names_clear();
  for (const std::string& name : names) cond_define(name.c_str());
  cond_state state;
  cond_init(&state);
  state.prefix = '!';
  state.comment = '#';
  state.keep = COND_KEEP_BLANK | COND_KEEP_COMMENT;
  std::string out;
  for (const std::string& line : lines) {
    if (cond_line(line.c_str(), &state)) out += line;
  }
  if (end_state != nullptr) *end_state = state;
  return out;
}

class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QONDEL_OS", "DOS", 1);
    unsetenv("QONDEL_UNSET");
  }
  void TearDown() override {
    cond_names_clear();
  }
};

// A state with the tool's directive and comment characters, the given keep
// flags and counters.
cond_state StateAt(int depth, int active, int chosen, unsigned char keep = 0) {
  cond_state s;
  cond_init(&s);
  s.prefix = '!';
  s.comment = '#';
  s.keep = keep;
  s.depth = static_cast<int16_t>(depth);
  s.active = static_cast<int16_t>(active);
  s.chosen = static_cast<int16_t>(chosen);
  return s;
}

struct Scenario {
  const char* what;
  std::vector<std::string> names;
  std::vector<std::string> lines;
  std::string written;
};

TEST_F(FilterTest, Scenarios) {
  const Scenario cases[] = {
      // Selecting a branch.
      {"ifdef taken", {"A"}, {"!ifdef A\n", "x\n", "!else\n", "y\n", "!endif\n"}, "x\n"},
      {"ifdef not taken", {}, {"!ifdef A\n", "x\n", "!else\n", "y\n", "!endif\n"}, "y\n"},
      {"ifndef then elifdef", {"A"}, {"!ifndef A\n", "x\n", "!elifdef A\n", "y\n", "!endif\n"}, "y\n"},
      {"first holding elif wins", {"B", "C"},
       {"!ifdef A\n", "a\n", "!elifdef B\n", "b\n", "!elifdef C\n", "c\n", "!else\n", "d\n", "!endif\n"}, "b\n"},
      {"no branch holds", {}, {"!ifdef A\n", "a\n", "!elifdef B\n", "b\n", "!endif\n", "z\n"}, "z\n"},
      {"later else after a selected else", {},
       {"!ifdef B\n", "x\n", "!else\n", "y\n", "!else\n", "z\n", "!else\n", "w\n", "!endif\n"}, "y\n"},
      {"true and nfalse open live blocks", {},
       {"!iftrue\n", "a\n", "!endif\n", "!ifnfalse\n", "b\n", "!endif\n"}, "a\nb\n"},
      {"ntrue and false open dropped blocks", {},
       {"!ifntrue\n", "a\n", "!else\n", "b\n", "!endif\n", "!iffalse\n", "c\n", "!endif\n"}, "b\n"},
      {"blanks after the prefix", {"A"}, {"!   ifdef A\n", "x\n", "!\t endif\n"}, "x\n"},
      {"defA needs no blank", {"A"}, {"!ifdefA\n", "x\n", "!endif\n"}, "x\n"},
      {"elseif counts as else", {}, {"!iffalse\n", "x\n", "!elseif A\n", "y\n", "!endif\n"}, "y\n"},
      {"endiffy counts as endif", {}, {"!iffalse\n", "x\n", "!endiffy\n", "y\n"}, "y\n"},

      // Nesting.
      {"blocks inside a dropped region are only counted", {"A"},
       {"!iffalse\n", "!ifdef A\n", "a\n", "!else\n", "b\n", "!elifdef A\n", "!endif\n", "c\n",
        "!else\n", "d\n", "!endif\n"},
       "d\n"},
      {"inner block of a live branch", {"A"},
       {"!iftrue\n", "!ifdef A\n", "a\n", "!else\n", "b\n", "!endif\n", "c\n", "!else\n", "d\n",
        "!endif\n"},
       "a\nc\n"},
      {"unrecognised if in a dropped region opens a block", {},
       {"!iffalse\n", "!ifexists x\n", "a\n", "!endif\n", "b\n", "!else\n", "c\n", "!endif\n"}, "c\n"},

      // What passes through unchanged.
      {"unknown directive in a dropped region", {}, {"!iffalse\n", "!include x\n", "y\n", "!endif\n"},
       "!include x\n"},
      {"blank after if: unrecognised, no block", {},
       {"!iftrue\n", "!if true\n", "a\n", "!endif\n", "b\n"}, "!if true\na\nb\n"},
      {"if true at level 0 then a stray endif", {}, {"!if true\n", "!endif\n"}, "!if true\n!endif\n"},
      {"ifexists: no such condition word", {}, {"!ifexists x\n", "a\n", "!endif\n"}, "!ifexists x\na\n!endif\n"},
      {"stray else and elif at level 0", {}, {"!else\n", "!elifdef A\n", "!endif\n"},
       "!else\n!elifdef A\n!endif\n"},
      {"elsif while no branch is selected", {},
       {"!iffalse\n", "a\n", "!elsif A\n", "b\n", "!endif\n"}, "!elsif A\n"},
      {"elsif ends a live branch", {},
       {"!iftrue\n", "a\n", "!elsif A\n", "b\n", "!endif\n"}, "a\n"},
      {"elif with unrecognised condition while none is selected", {},
       {"!iffalse\n", "!elifbogus\n", "!endif\n"}, "!elifbogus\n"},

      // Plain text that looks like a directive.
      {"upper case keyword", {}, {"!IFDEF A\n", "!iffalse\n", "!IFDEF A\n", "!endif\n"}, "!IFDEF A\n"},
      {"prefix alone, digits, high bytes", {},
       {"!\n", "!1\n", "!\x80if\n", "!iffalse\n", "!\n", "!1\n", "!\xe9\n", "!endif\n"},
       "!\n!1\n!\x80if\n"},
      {"blanks before the prefix", {"A"}, {"  !ifdef A\n", "!iffalse\n", "  !endif\n", "!endif\n"},
       "  !ifdef A\n"},

      // Blank and comment lines with the tool's keep flags.
      {"blank and comment lines of a live region", {}, {"\n", "# c\n", "   \n"}, "\n# c\n   \n"},
      {"blank and comment lines of a dropped region", {}, {"!iffalse\n", "\n", "# c\n", "!endif\n"}, ""},

      // Environment conditions.
      {"$ set and matching", {}, {"!if$QONDEL_OS D*\n", "a\n", "!endif\n"}, "a\n"},
      {"$ negated and unset", {}, {"!ifn$QONDEL_UNSET\n", "a\n", "!endif\n"}, "a\n"},
      {"$ not matching then elif$", {},
       {"!if$QONDEL_OS w*\n", "a\n", "!elif$QONDEL_OS D?S\n", "b\n", "!endif\n"}, "b\n"},

      // Unclosed blocks and last lines without LF.
      {"unclosed block at the end", {}, {"!iftrue\n", "a\n"}, "a\n"},
      {"last line without LF", {}, {"a\n", "b"}, "a\nb"},
  };
  for (const Scenario& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Filter(c.lines, c.names), c.written);
  }
}

// Each cell of the outcome of an "el" directive: the state before, the
// line, whether it is written, and the state after.
struct Transition {
  const char* what;
  int16_t depth, active, chosen;
  const char* line;
  int written;
  int16_t new_depth, new_active, new_chosen;
};

TEST_F(FilterTest, ElseAndElifByState) {
  cond_define("A");
  const Transition cases[] = {
      // A live branch ends, whatever follows "el".
      {"else in live branch", 1, 1, 1, "!else\n", 0, 1, 0, 1},
      {"elif recognised in live branch", 1, 1, 1, "!elifdef A\n", 0, 1, 0, 1},
      {"elif unrecognised in live branch", 1, 1, 1, "!elifbogus\n", 0, 1, 0, 1},
      {"el-other in live branch", 1, 1, 1, "!elsewhere\n", 0, 1, 0, 1},
      {"elbow in live branch", 1, 1, 1, "!elbow\n", 0, 1, 0, 1},
      // No branch selected yet: else selects, elif selects when it holds.
      {"else selects", 2, 1, 1, "!else\n", 0, 2, 2, 2},
      {"elif holding selects", 2, 1, 1, "!elifdef A\n", 0, 2, 2, 2},
      {"elif not holding", 2, 1, 1, "!elifdef B\n", 0, 2, 1, 1},
      {"elif negated", 2, 1, 0, "!elifndef B\n", 0, 2, 2, 2},
      {"elif unrecognised is written", 2, 1, 1, "!elifbogus\n", 1, 2, 1, 1},
      {"el-other is written", 2, 1, 1, "!elbow\n", 1, 2, 1, 1},
      // A branch already selected, or the enclosing region dropped.
      {"else after selection", 1, 0, 1, "!else\n", 0, 1, 0, 1},
      {"elif after selection", 1, 0, 1, "!elifdef A\n", 0, 1, 0, 1},
      {"elif unrecognised after selection", 1, 0, 1, "!elifbogus\n", 0, 1, 0, 1},
      {"el-other after selection", 1, 0, 1, "!elbow\n", 0, 1, 0, 1},
      {"else in dropped region", 3, 1, 1, "!else\n", 0, 3, 1, 1},
      {"elif in dropped region", 3, 1, 2, "!elifdef A\n", 0, 3, 1, 2},
      {"el-other in dropped region", 3, 0, 0, "!elbow\n", 0, 3, 0, 0},
      // Level 0: written unchanged.
      {"else at level 0", 0, 0, 0, "!else\n", 1, 0, 0, 0},
      {"elif at level 0", 0, 0, 0, "!elifdef A\n", 1, 0, 0, 0},
      {"elif unrecognised at level 0", 0, 0, 0, "!elifbogus\n", 1, 0, 0, 0},
      {"el-other at level 0", 0, 0, 0, "!elbow\n", 1, 0, 0, 0},
      // endif.
      {"endif of a live block", 2, 2, 2, "!endif\n", 0, 1, 1, 1},
      {"endif of a dropped block", 2, 1, 2, "!endif\n", 0, 1, 1, 1},
      {"endif inside a dropped region", 3, 1, 1, "!endif\n", 0, 2, 1, 1},
      {"endif at level 0", 0, 0, 0, "!endif\n", 1, 0, 0, 0},
      // if.
      {"if holding", 1, 1, 1, "!ifdef A\n", 0, 2, 2, 2},
      {"if not holding", 1, 1, 1, "!ifdef B\n", 0, 2, 1, 1},
      {"if unrecognised is written", 1, 1, 1, "!ifbogus\n", 1, 1, 1, 1},
      {"if in dropped region", 1, 0, 0, "!ifbogus\n", 0, 2, 0, 0},
  };
  for (const Transition& c : cases) {
    SCOPED_TRACE(c.what);
    cond_state s = StateAt(c.depth, c.active, c.chosen);
    EXPECT_EQ(cond_line(c.line, &s) != 0, c.written != 0);
    EXPECT_EQ(s.depth, c.new_depth);
    EXPECT_EQ(s.active, c.new_active);
    EXPECT_EQ(s.chosen, c.new_chosen);
  }
}

TEST_F(FilterTest, WorkedExample) {
  cond_define("X");
  cond_state s;
  cond_init(&s);
  s.prefix = '!';
  s.comment = '#';
  EXPECT_EQ(cond_line("!ifdef X\n", &s), 0);
  EXPECT_EQ((s.depth == 1 && s.active == 1 && s.chosen == 1), true);
  EXPECT_EQ(cond_line("!else\n", &s), 0);
  EXPECT_EQ((s.depth == 1 && s.active == 0 && s.chosen == 1), true);
  EXPECT_EQ(cond_line("dropped\n", &s), 0);
  EXPECT_EQ(cond_line("!endif\n", &s), 0);
  EXPECT_EQ((s.depth == 0 && s.active == 0 && s.chosen == 0), true);
}

TEST_F(FilterTest, ModuleDefaults) {
  cond_state s;
  // A state in use, deep in dropped blocks, starts afresh.
  cond_init(&s);
  for (const char* line : {"#iftrue\n", "#iffalse\n", "#else\n", "#else\n",
                           "#iftrue\n"})
    cond_line(line, &s);
  ASSERT_EQ((s.depth == 3 && s.active == 1 && s.chosen == 2), true);
  EXPECT_EQ(cond_init(&s), 0);
  EXPECT_EQ((s.depth == 0 && s.active == 0 && s.chosen == 0), true);
  EXPECT_EQ(s.prefix, '#');
  EXPECT_EQ(s.comment, '%');
  EXPECT_EQ(s.keep, 0);
  EXPECT_EQ(cond_line("\n", &s), 0);
  EXPECT_EQ(cond_line("% note\n", &s), 0);
  EXPECT_NE(cond_line("text\n", &s), 0);
  EXPECT_NE(cond_line("!ifdef A\n", &s), 0);  // '!' is plain text here
  // No rule of its own for "#!": '!' is below 'a', so plain text.
  EXPECT_NE(cond_line("#!/bin/sh\n", &s), 0);
  EXPECT_EQ(s.depth, 0);
  EXPECT_EQ(cond_line("#ifdef A\n", &s), 0);
  EXPECT_EQ(s.depth, 1);
  EXPECT_EQ(cond_line("#!/bin/sh\n", &s), 0);  // plain text, dropped here
  EXPECT_EQ(s.depth, 1);
  EXPECT_EQ(cond_line("#else\n", &s), 0);
  EXPECT_NE(cond_line("text\n", &s), 0);
  EXPECT_EQ(cond_line("#endif\n", &s), 0);
  EXPECT_EQ(s.depth, 0);
}

TEST_F(FilterTest, NullArguments) {
  cond_state s;
  cond_init(&s);
  EXPECT_NE(cond_line(nullptr, &s), 0);
  EXPECT_NE(cond_line("#ifdef A\n", nullptr), 0);
  EXPECT_EQ(s.depth, 0);
}

// With NUL as the directive character an empty line is plain text: the
// filter reads nothing past the string's end, even where bytes follow it
// (a piece holding a NUL).
TEST_F(FilterTest, NulPrefixReadsNothingPastTheLine) {
  const char piece[] = "\0ifdef\n";
  for (int live : {1, 0}) {
    SCOPED_TRACE(live ? "live" : "dropped");
    cond_state s;
    cond_init(&s);
    s.prefix = '\0';
    if (!live) {
      s.depth = 1;
      s.chosen = 1;
    }
    const cond_state before = s;
    EXPECT_EQ(cond_line(piece, &s), live);
    EXPECT_EQ(cond_line("", &s), live);
    EXPECT_EQ(s.depth, before.depth);
    EXPECT_EQ(s.active, before.active);
    EXPECT_EQ(s.chosen, before.chosen);
  }
}

// Nesting past what the 16-bit counters hold: the directive that would
// open one block too many is written, and nothing overflows.
TEST_F(FilterTest, DeepNesting) {
  const int kBlocks = 40000;
  for (const char* opener : {"!iftrue\n", "!iffalse\n"}) {
    SCOPED_TRACE(opener);
    std::vector<std::string> lines;
    for (int i = 0; i < kBlocks; ++i) lines.push_back(opener);
    lines.push_back("deep\n");
    for (int i = 0; i < kBlocks; ++i) lines.push_back("!endif\n");
    cond_state end;
    cond_names_clear();
    cond_state s;
    cond_init(&s);
    s.prefix = '!';
    s.comment = '#';
    std::string out;
    for (const std::string& line : lines) {
      if (cond_line(line.c_str(), &s)) out += line;
      ASSERT_TRUE(0 <= s.active && s.active <= s.chosen && s.chosen <= s.depth);
    }
    end = s;
    const int extra = kBlocks - COND_MAX_DEPTH;
    std::string expected;
    if (opener[3] == 't') {
      // Live all the way: the excess openers are written, the text too, and
      // the excess endifs meet level 0 and are written as well.
      for (int i = 0; i < extra; ++i) expected += opener;
      expected += "deep\n";
      for (int i = 0; i < extra; ++i) expected += "!endif\n";
    } else {
      // Only the first block is dropped-by-condition; inside it every
      // opener is counted up to the limit, then written.
      for (int i = 0; i < extra; ++i) expected += opener;
      for (int i = 0; i < extra; ++i) expected += "!endif\n";
    }
    EXPECT_EQ(out, expected);
    EXPECT_EQ(end.depth, 0);
  }
}

// cond_plain_lines against cond_line itself: in live and dropped states,
// with every keep setting and odd directive characters, every line that
// does not begin with the directive character gets the answer it promises
// and leaves the state as it was; "depends" is answered only where two
// such lines can be decided differently.
TEST_F(FilterTest, PlainLinesAnswerForEveryLine) {
  const cond_state states[] = {StateAt(0, 0, 0), StateAt(2, 2, 2),
                               StateAt(1, 0, 0), StateAt(3, 1, 2)};
  for (const cond_state& at : states) {
    for (unsigned char keep = 0; keep <= 3; ++keep) {
      for (char prefix : {'!', '#', '\n', '\0'}) {
        SCOPED_TRACE("depth " + std::to_string(at.depth) + " active " +
                     std::to_string(at.active) + " keep " +
                     std::to_string(keep) + " prefix " +
                     std::to_string(prefix));
        cond_state s = at;
        s.keep = keep;
        s.prefix = prefix;
        const int answer = cond_plain_lines(&s);
        bool written = false, dropped = false;
        for (int b = 0; b < 256; ++b) {
          const char first = static_cast<char>(b);
          if (first == prefix) continue;
          for (const std::string& line :
               {std::string(1, first) + "x\n", std::string(1, first) + "\n"}) {
            cond_state t = s;
            const int got = cond_line(line.c_str(), &t) != 0;
            (got ? written : dropped) = true;
            if (answer >= 0) {
              EXPECT_EQ(got, answer) << "first byte " << b;
            }
            EXPECT_EQ(t.depth, s.depth);
            EXPECT_EQ(t.active, s.active);
            EXPECT_EQ(t.chosen, s.chosen);
          }
        }
        // (With LF or the comment character as the directive character,
        // no plain line is blank or a comment, and "depends" is only
        // cautious.)
        if (answer < 0 && prefix != '\n' && prefix != s.comment) {
          EXPECT_TRUE(written && dropped);
        }
      }
    }
  }
}

}  // namespace

namespace {

struct OutcomeCase {
  const char* what;
  int depth, active, chosen;  // the state the line meets
  const char* line;
  cond_outcome outcome;
};

}  // namespace

// Every outcome, from the states where it arises; and cond_line answers
// its written bit, with the very same change of state.
TEST_F(FilterTest, DecideTellsWhy) {
  const OutcomeCase cases[] = {
      {"text, live", 0, 0, 0, "x\n", COND_TEXT_WRITTEN},
      {"text, dropped", 1, 0, 1, "x\n", COND_TEXT_DROPPED},
      {"blank, live", 0, 0, 0, "\n", COND_BLANK_WRITTEN},
      {"comment, live", 0, 0, 0, "# c\n", COND_COMMENT_WRITTEN},
      {"upper case, live", 0, 0, 0, "!IFDEF A\n", COND_NOT_KEYWORD_WRITTEN},
      {"upper case, dropped", 1, 0, 1, "!IFDEF A\n", COND_NOT_KEYWORD_DROPPED},
      {"unknown keyword, dropped", 1, 0, 1, "!include x\n", COND_UNKNOWN_KEYWORD},
      {"if holds", 0, 0, 0, "!iftrue\n", COND_IF_SELECTS},
      {"if fails", 0, 0, 0, "!iffalse\n", COND_IF_SKIPS},
      {"if in a dropped region", 1, 0, 1, "!if nonsense\n", COND_IF_UNREAD},
      {"if, unknown word", 0, 0, 0, "!if true\n", COND_UNKNOWN_CONDITION},
      {"if at the depth limit", COND_MAX_DEPTH, COND_MAX_DEPTH, COND_MAX_DEPTH,
       "!iftrue\n", COND_DEPTH_LIMIT},
      {"else selects", 1, 0, 0, "!else\n", COND_ELSE_SELECTS},
      {"elif selects", 1, 0, 0, "!eliftrue\n", COND_ELIF_SELECTS},
      {"elif fails", 1, 0, 0, "!eliffalse\n", COND_ELIF_SKIPS},
      {"elif, unknown word", 1, 0, 0, "!elif true\n", COND_UNKNOWN_CONDITION},
      {"unknown el that could select", 1, 0, 0, "!elsif A\n", COND_UNKNOWN_EL},
      {"unknown el ends a live branch", 1, 1, 1, "!elsif A\n", COND_EL_ENDS_BRANCH},
      {"else after a chosen branch", 1, 0, 1, "!else\n", COND_EL_IGNORED},
      {"endif", 1, 1, 1, "!endif\n", COND_END},
      {"stray endif", 0, 0, 0, "!endif\n", COND_STRAY},
      {"stray else", 0, 0, 0, "!else\n", COND_STRAY},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.what);
    cond_state a = StateAt(c.depth, c.active, c.chosen,
                           COND_KEEP_BLANK | COND_KEEP_COMMENT);
    cond_state b = a;
    cond_state r = a;
    const cond_outcome o = cond_decide(c.line, &a);
    EXPECT_EQ(o, c.outcome);
    EXPECT_EQ(cond_line(c.line, &b), o & COND_WRITTEN);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.active, b.active);
    EXPECT_EQ(a.chosen, b.chosen);
    // The reading handed out is the reader's, and the decision the same.
    cond_directive read;
    EXPECT_EQ(cond_decide_read(c.line, &r, &read), o);
    EXPECT_EQ(r.depth, a.depth);
    EXPECT_EQ(r.active, a.active);
    EXPECT_EQ(r.chosen, a.chosen);
    const cond_directive d = cond_read_keyword(c.line, r.prefix);
    EXPECT_EQ(read.keyword, d.keyword);
    EXPECT_EQ(read.word, d.word);
    EXPECT_EQ(read.after, d.after);
    // A consumed directive is one that changed nothing it wrote.
    if (cond_consumed(o)) {
      EXPECT_EQ(o & COND_WRITTEN, 0);
    }
  }
  cond_state s;
  cond_init(&s);
  EXPECT_EQ(cond_decide("\n", &s), COND_BLANK_DROPPED);
  EXPECT_EQ(cond_decide("%c\n", &s), COND_COMMENT_DROPPED);
  EXPECT_EQ(cond_decide("#!/bin/sh\n", &s), COND_NOT_KEYWORD_WRITTEN);
  EXPECT_EQ(cond_decide(nullptr, &s), COND_NO_LINE);
}

namespace {

// One outcome and what it means, said here in its own words rather than
// read from its bits.
struct OutcomeMeaning {
  cond_outcome outcome;
  const char* name;
  const char* reason;  // outcomes with the same reason differ only in `written`
  bool written;        // the line reaches the output
  bool consumed;       // a directive the filter understood and took
  // A line, and the state it meets, where the outcome arises...
  int depth, active, chosen;
  unsigned char keep;
  const char* line;
  // ...and whether an ordinary line right after it is written.
  bool then_written;
};

#define OUTCOME(o) o, #o

const unsigned char kKeepBoth = COND_KEEP_BLANK | COND_KEEP_COMMENT;

const OutcomeMeaning kOutcomes[] = {
    {OUTCOME(COND_TEXT_DROPPED), "ordinary line", false, false, 1, 0, 1, kKeepBoth, "x\n", false},
    {OUTCOME(COND_TEXT_WRITTEN), "ordinary line", true, false, 0, 0, 0, kKeepBoth, "x\n", true},
    {OUTCOME(COND_BLANK_DROPPED), "blank line", false, false, 0, 0, 0, COND_KEEP_COMMENT, "\n", true},
    {OUTCOME(COND_BLANK_WRITTEN), "blank line", true, false, 0, 0, 0, kKeepBoth, "\n", true},
    {OUTCOME(COND_COMMENT_DROPPED), "comment line", false, false, 0, 0, 0, COND_KEEP_BLANK, "# c\n", true},
    {OUTCOME(COND_COMMENT_WRITTEN), "comment line", true, false, 0, 0, 0, kKeepBoth, "# c\n", true},
    {OUTCOME(COND_NOT_KEYWORD_DROPPED), "prefix without a keyword", false, false, 1, 0, 1, kKeepBoth, "!IFDEF A\n", false},
    {OUTCOME(COND_NOT_KEYWORD_WRITTEN), "prefix without a keyword", true, false, 0, 0, 0, kKeepBoth, "!IFDEF A\n", true},
    {OUTCOME(COND_UNKNOWN_KEYWORD), "unknown keyword", true, false, 1, 0, 1, kKeepBoth, "!include x\n", false},
    {OUTCOME(COND_UNKNOWN_CONDITION), "unknown condition", true, false, 0, 0, 0, kKeepBoth, "!if true\n", true},
    {OUTCOME(COND_STRAY), "nothing to end", true, false, 0, 0, 0, kKeepBoth, "!endif\n", true},
    {OUTCOME(COND_UNKNOWN_EL), "unknown el keyword", true, false, 1, 0, 0, kKeepBoth, "!elsif A\n", false},
    {OUTCOME(COND_DEPTH_LIMIT), "too deep", true, false, COND_MAX_DEPTH, COND_MAX_DEPTH, COND_MAX_DEPTH, kKeepBoth, "!iftrue\n", true},
    {OUTCOME(COND_NO_LINE), "no line", true, false, 0, 0, 0, kKeepBoth, nullptr, true},
    {OUTCOME(COND_IF_SELECTS), "if holds", false, true, 0, 0, 0, kKeepBoth, "!iftrue\n", true},
    {OUTCOME(COND_IF_SKIPS), "if fails", false, true, 0, 0, 0, kKeepBoth, "!iffalse\n", false},
    {OUTCOME(COND_IF_UNREAD), "if unread", false, true, 1, 0, 1, kKeepBoth, "!if nonsense\n", false},
    {OUTCOME(COND_ELSE_SELECTS), "else selects", false, true, 1, 0, 0, kKeepBoth, "!else\n", true},
    {OUTCOME(COND_ELIF_SELECTS), "elif holds", false, true, 1, 0, 0, kKeepBoth, "!eliftrue\n", true},
    {OUTCOME(COND_ELIF_SKIPS), "elif fails", false, true, 1, 0, 0, kKeepBoth, "!eliffalse\n", false},
    {OUTCOME(COND_EL_ENDS_BRANCH), "el ends a live branch", false, true, 1, 1, 1, kKeepBoth, "!elsif A\n", false},
    {OUTCOME(COND_EL_IGNORED), "el where nothing is chosen", false, true, 1, 0, 1, kKeepBoth, "!else\n", false},
    {OUTCOME(COND_END), "endif", false, true, 1, 1, 1, kKeepBoth, "!endif\n", true},
};

#undef OUTCOME

}  // namespace

// No two outcomes merge: every one has a value of its own and a reason
// shared only with its written or dropped twin.
TEST(OutcomeTest, EachOutcomeIsItsOwn) {
  for (const OutcomeMeaning& a : kOutcomes) {
    for (const OutcomeMeaning& b : kOutcomes) {
      if (&a == &b) continue;
      SCOPED_TRACE(std::string(a.name) + " and " + b.name);
      EXPECT_NE(a.outcome, b.outcome);
      const bool twins = std::string(a.reason) == b.reason;
      EXPECT_EQ(a.outcome / COND_REASON == b.outcome / COND_REASON, twins);
      if (twins) {
        EXPECT_NE(a.written, b.written);
      }
    }
  }
}

// Each outcome's bits say what the table says, and the decision gives it
// where the table says and does what it means: the line is written or not,
// only a consumed directive changes the counters, and the next ordinary
// line is written where the outcome leaves a live region.
TEST(OutcomeTest, EachOutcomeMeansWhatItSays) {
  for (const OutcomeMeaning& m : kOutcomes) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ((m.outcome & COND_WRITTEN) != 0, m.written);
    EXPECT_EQ(cond_consumed(m.outcome) != 0, m.consumed);
    EXPECT_FALSE(m.written && m.consumed);

    const cond_state before = StateAt(m.depth, m.active, m.chosen, m.keep);
    cond_state decided = before;
    EXPECT_EQ(cond_decide(m.line, &decided), m.outcome);
    cond_state s = before;
    EXPECT_EQ(cond_line(m.line, &s) != 0, m.written);
    EXPECT_EQ(s.depth, decided.depth);
    EXPECT_EQ(s.active, decided.active);
    EXPECT_EQ(s.chosen, decided.chosen);
    if (m.consumed) {
      EXPECT_EQ(m.line[0], before.prefix);
    } else {
      EXPECT_EQ(s.depth, before.depth);
      EXPECT_EQ(s.active, before.active);
      EXPECT_EQ(s.chosen, before.chosen);
    }
    EXPECT_EQ(cond_line("x\n", &s) != 0, m.then_written);
  }
}
