// Hostile input to the filter module, in-process: names and values far past
// every limit, bytes of every value in every place of a directive, nesting
// past the counters' range.  Exact outcomes come from the reference model
// the fuzz targets use (tests/support/model.h).

#include <stdlib.h>

#include <string>
#include <vector>

#include "cond/cond.h"
#include "cond/reader.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/model.h"
#include "gtest/gtest.h"

namespace {

const size_t kMiB = 1 << 20;
// Far past the 16-bit counters' range of 32,767 open blocks.
const int kNesting = 100000;

std::string Hex(const std::string& s) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x21 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

cond_state ToolState() {
  cond_state s;
  cond_init_tool(&s);
  return s;
}

class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override { cond_names_clear(); }
  void TearDown() override { cond_names_clear(); }
};

struct NameCase {
  const char* name;
  const char* list;
  char comment;
  int expected;
};

// A name is compared byte for byte where a word of a "def" list starts,
// whatever bytes it holds, and a word must end right after it.  Only where a
// word starts: a name that begins with a separator never matches.
TEST_F(HostileTest, NameBytesAreComparedWhereAWordStarts) {
  const NameCase cases[] = {
      {"A#B", " A#B\n", '#', 1},
      {"A#B", " A\n", '#', 0},
      {"C D", " C D\n", '#', 1},
      {"C\tD", " C\tD\n", '#', 1},
      {"N1", " N10\n", '1', 0},
      {"N1", " N1\n", '1', 1},
      {"A\xe9", " A\xe9\n", '#', 1},
      {"\xe9", " \xe9\n", '#', 0},
      {"\xe9" "A", " \xe9" "A\n", '#', 0},
      {" A", "  A\n", '#', 0},
      {"#A", " #A\n", '#', 0},
      // Names of word bytes still match whole words.
      {"AB", " AB#x\n", '#', 1},
      {"N", " N10\n", '1', 1},
      {"A\x7f", " A\x7f\n", '#', 1},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(Hex(c.name) + " in" + Hex(c.list) + " comment " +
                 Hex(std::string(1, c.comment)));
    cond_names_clear();
    ASSERT_EQ(cond_define(c.name), 1);
    EXPECT_EQ(cond_names_test(c.list, c.comment), c.expected);
  }
}

TEST_F(HostileTest, OneMebibyteName) {
  const std::string name(kMiB, 'N');
  ASSERT_EQ(cond_define(name.c_str()), 1);
  EXPECT_EQ(cond_names[0][0], COND_NAME_LEN);
  EXPECT_EQ(cond_names_test(" NNNNNNNNNNNNNN\n", '#'), 1);
  EXPECT_EQ(cond_names_test(" NNNNNNNNNNNNNNN\n", '#'), 0);
  // The whole name as a list: one word of a mebibyte, longer than the name.
  EXPECT_EQ(cond_names_test(name.c_str(), '#'), 0);
}

struct PatternCase {
  const char* pattern;
  int expected;
};

// A mebibyte value against the patterns that make a backtracking matcher
// take the longest; each fits a word (31 bytes).
TEST_F(HostileTest, OneMebibyteValueAgainstWorstPatterns) {
  std::string value(kMiB, 'a');
  value.back() = 'b';
  const std::string entry = "QV=" + value;
  const fuzz::Environment env({entry});
  const PatternCase cases[] = {
      {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a", 0},
      {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", 1},
      {"*aaaaaaaaaaaaaaaaaaaaaaaaaaaab", 1},
      {"*aaaaaaaaaaaaaaaaaaaaaaaaaaaac", 0},
      {"a*?*?*?*?*?*?*?*?*?*?*?*?*?*b", 1},
      {"*?*?*?*?*?*?*?*?*?*?*?*?*?*?*c", 0},
      {"\\a*\\a*\\a*\\a*\\a*\\a*\\a*\\ab", 1},
      {"**************a**************", 1},
      {"*b?", 0},
      {"*ab*", 1},
      {"*ba*", 0},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::string text = std::string("QV ") + c.pattern + "\n";
    EXPECT_EQ(cond_env_test(text.c_str(), '#'), c.expected);
    EXPECT_EQ(wild_match(c.pattern, value.c_str()), c.expected);
  }
}

TEST_F(HostileTest, NestingPastTheCounters) {
  cond_state s = ToolState();
  for (int i = 0; i < kNesting; ++i) {
    const int written = cond_line("!iftrue\n", &s);
    ASSERT_EQ(written, i >= COND_MAX_DEPTH ? 1 : 0) << "block " << i;
  }
  EXPECT_EQ(s.depth, COND_MAX_DEPTH);
  EXPECT_EQ(s.active, COND_MAX_DEPTH);
  EXPECT_EQ(cond_line("x\n", &s), 1);
  // At the limit a dropped block cannot open either: its line is written
  // though the region is live, like a directive the filter does not know.
  EXPECT_EQ(cond_line("!iffalse\n", &s), 1);
  EXPECT_EQ(s.depth, COND_MAX_DEPTH);
  for (int i = 0; i < kNesting; ++i) {
    const int written = cond_line("!endif\n", &s);
    ASSERT_EQ(written, i >= COND_MAX_DEPTH ? 1 : 0) << "endif " << i;
    ASSERT_TRUE(0 <= s.active && s.active <= s.chosen && s.chosen <= s.depth);
  }
  EXPECT_EQ(s.depth, 0);
  EXPECT_EQ(s.active, 0);
  EXPECT_EQ(s.chosen, 0);
}

TEST_F(HostileTest, DroppedNestingPastTheCounters) {
  cond_state s = ToolState();
  ASSERT_EQ(cond_line("!iffalse\n", &s), 0);
  for (int i = 1; i < kNesting; ++i) {
    // Inside a dropped region even an unrecognised condition counts, and
    // past the limit the line is written, though the region is dropped.
    const int written = cond_line("!ifxyz\n", &s);
    ASSERT_EQ(written, i >= COND_MAX_DEPTH ? 1 : 0) << "block " << i;
  }
  EXPECT_EQ(s.depth, COND_MAX_DEPTH);
  EXPECT_EQ(s.active, 0);
  EXPECT_EQ(cond_line("hidden\n", &s), 0);
}

// Each byte value at each position of these directives, after each of
// these openings, then a few more lines: the decisions and the counters
// agree with the model all the way.
const char* const kDirectives[] = {
    "!ifdef A\n", "!ifndef A B#C\n", "!if$QV D*S\n", "!ifn$QV W* #x\n",
    "!else\n", "!elifdef A\n", "!elif$QV DOS\n", "!endif\n", "!iftrue\n",
    "!ifnfalse\n", "! \tinclude x\n", "!\n",
};
const std::vector<std::string> kOpenings[] = {
    {},
    {"!iftrue\n"},
    {"!iffalse\n"},
    {"!iftrue\n", "!else\n"},
    {"!iffalse\n", "!iftrue\n"},
    {"!ifdef A\n", "!iffalse\n", "!else\n"},
};
const char* const kAfter[] = {"x\n", "!else\n", "y\n", "!endif\n", "z\n",
                              "!endif\n", "w\n"};

TEST_F(HostileTest, EveryByteAtEveryPositionOfADirective) {
  const std::vector<std::string> env_entries = {"QV=DOS"};
  const fuzz::Environment env(env_entries);
  const std::vector<std::string> args = {"A"};
  cond_define("A");
  for (const char* directive : kDirectives) {
    const std::string base = directive;
    for (size_t pos = 0; pos < base.size(); ++pos) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string mutated = base;
        mutated[pos] = static_cast<char>(byte);
        for (const std::vector<std::string>& opening : kOpenings) {
          cond_state s = ToolState();
          model::Filter m(model::Config(), args, env_entries, false);
          std::vector<std::string> lines = opening;
          lines.push_back(mutated);
          for (const char* line : kAfter) lines.push_back(line);
          for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const int got = cond_line(line.c_str(), &s) != 0;
            const int want = m.Line(line) ? 1 : 0;
            const model::Counters& c = m.counters();
            if (got != want || s.depth != c.depth || s.active != c.active ||
                s.chosen != c.chosen) {
              ADD_FAILURE() << "line " << i << " '" << Hex(line)
                            << "' of a sequence with '" << Hex(mutated)
                            << "' after " << opening.size()
                            << " opening lines: written " << got << " (want "
                            << want << "), counters " << s.depth << "/"
                            << s.active << "/" << s.chosen << " (want "
                            << c.depth << "/" << c.active << "/" << c.chosen
                            << ")";
              return;
            }
          }
        }
      }
    }
  }
}

// A debug build stops at a broken invariant instead of filtering on with
// counters that no longer describe the text.
TEST(HostileDeathTest, DebugBuildOnly_StopsAtABrokenInvariant) {
#ifdef NDEBUG
  GTEST_SKIP() << "runs only in debug builds: the invariant assertions are "
                  "compiled out here (NDEBUG)";
#else
  cond_state s = ToolState();
  s.depth = 1;
  s.active = 2;  // more active blocks than open ones
  s.chosen = 0;
  EXPECT_DEATH(cond_line("!iftrue\n", &s), "");
#endif
}

}  // namespace
