#include "check/across.h"

#include <algorithm>

#include "check/fix.h"
#include "check/messages.h"
#include "gtest/gtest.h"

namespace {

check_build Build(const char* var, const char* value) {
  check_build b;
  b.spec = std::string(var) + "=" + value;
  b.env.push_back(check_setting{var, value, false});
  return b;
}

// "!if$OS dos" as one build saw it, with OS set to `value` (null: unset),
// which "dos" misses by little unless `far`.
check_env_seen OsDos(const char* value, bool far = false) {
  check_env_seen e{1, 5, "OS", true, value != nullptr, value ? value : "",
                   false, false, {}};
  if (value != nullptr && !far) {
    check_fix fix;
    fix.line = 1;
    fix.text = "!if$OS dos";
    fix.edits.push_back(check_edit{7, "dos", value});
    e.misses.push_back(check_miss_seen{0, 8, "dos", 1, fix});
  }
  return e;
}

TEST(CheckAcross, NoMatchOffersOneFixOnlyWhereEveryBuildAgrees) {
  const struct {
    const char* values[2];
    size_t findings;
    bool fix;
    bool far = false;  // the second value is nowhere near "dos"
  } cases[] = {
      {{"DOS", "DOS"}, 1, true},
      {{"DOS", nullptr}, 1, true},   // the build without OS changes nothing
      {{"DOS", "Dos"}, 1, false},    // two rewrites: none is right for both
      {{"DOS", "UNIX"}, 1, true, true},  // not meant to match: changes nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.values[0]) + (c.values[1] ? c.values[1] : "-"));
    std::vector<check_seen> seen(2);
    for (size_t b = 0; b < 2; ++b)
      seen[b].env.push_back(OsDos(c.values[b], b == 1 && c.far));
    const std::vector<check_finding> found =
        check_across({Build("A", "1"), Build("B", "1")}, seen, '#');
    ASSERT_EQ(found.size(), c.findings);
    EXPECT_EQ(found[0].id, CHECK_NO_MATCH);
    EXPECT_EQ(found[0].fix.line != 0, c.fix);
  }
  // A build whose value a pattern matches: nothing to tell.
  std::vector<check_seen> seen(2);
  seen[0].env.push_back(OsDos("DOS"));
  seen[1].env.push_back(OsDos("dos"));
  seen[1].env[0].matched = true;
  seen[1].env[0].misses.clear();
  EXPECT_TRUE(check_across({Build("A", "1"), Build("B", "1")}, seen, '#').empty());
}

TEST(CheckAcross, UnsetVariableWantsTwoBuildsAndANearName) {
  check_env_seen compilr{3, 5, "COMPILR", true, false, "", false, false, {}};
  std::vector<check_seen> two(2);
  two[0].env.push_back(compilr);
  two[1].env.push_back(compilr);
  const std::vector<check_build> builds = {Build("COMPILER", "gcc"),
                                           Build("COMPILER", "clang")};
  std::vector<check_finding> found = check_across(builds, two, '#');
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, CHECK_UNSET_VARIABLE);
  EXPECT_EQ(found[0].args[1].text, "COMPILER");
  std::vector<check_seen> one(1);
  one[0].env.push_back(compilr);
  EXPECT_TRUE(check_across({builds[0]}, one, '#').empty());
  EXPECT_TRUE(check_across({Build("CC", "gcc"), Build("CC", "cc")}, two, '#').empty());
}

TEST(CheckAcross, NoBuildWritesIsToldAtTheOutermostBranch) {
  // Line 1 opens a branch that holds line 3's, neither written; line 10's
  // is '!iffalse'; line 20's is written by the second build.
  std::vector<check_seen> seen(2);
  for (check_seen& s : seen) {
    s.branches = {check_branch_seen{1, -1, 3, 0, false, false, ""},
                  check_branch_seen{3, 0, 1, 0, false, false, ""},
                  check_branch_seen{10, -1, 2, 0, true, false, ""},
                  check_branch_seen{20, -1, 2, 0, false, false, ""}};
  }
  seen[1].branches[3].written = 2;
  const std::vector<check_finding> found =
      check_across({Build("A", "1"), Build("B", "1")}, seen, '#');
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, CHECK_NO_BUILD_WRITES);
  EXPECT_EQ(found[0].line, 1u);
  EXPECT_EQ(found[0].args[1].number, 3u);
}

// The qondel-reduce line told with a branch that no build writes: only what
// its condition needs of what every build shares, and nothing where the
// reducer would not decide the condition false.
TEST(CheckAcross, NoBuildWritesNamesTheReduceLine) {
  check_build unix_gcc;
  unix_gcc.names = {"UNIX", "FAST"};
  unix_gcc.env = {check_setting{"CC", "gcc", false}, check_setting{"OLD", "", true}};
  check_build unix_debug = unix_gcc;
  unix_debug.names = {"DEBUG", "UNIX"};
  unix_debug.env.push_back(check_setting{"ARCH", "x86", false});
  const struct {
    const char* what;
    const char* directive;  // what follows "if" (null: an else)
    bool kept_whole;
    const char* note;       // null: none
  } cases[] = {
      {"a name every build gives", "ndef UNIX\n", false,
       "with what every build given shares, 'qondel-reduce -D UNIX' removes it"},
      {"names no build gives", "def OLDCPU M68K\n", false,
       "with what every build given shares, 'qondel-reduce -U OLDCPU -U M68K' "
       "removes it"},
      {"a value every build sets", "$CC clang*\n", false,
       "with what every build given shares, 'qondel-reduce -s CC=gcc' removes it"},
      {"a variable every build removes", "$OLD\n", false,
       "with what every build given shares, 'qondel-reduce -u OLD' removes it"},
      {"a variable one build sets", "$ARCH arm\n", false, nullptr},
      {"a word too long to be a name beside one that is",
       "def OLDCPU_WITH_A_LONG_NAME M68K\n", false, nullptr},
      {"a name some builds give", "def DEBUG\n", false, nullptr},
      {"an else", nullptr, false, nullptr},
      {"a block the reducer keeps as it stands", "def OLDCPU\n", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<check_seen> seen(2);
    for (check_seen& s : seen) {
      s.several = true;
      s.kept_whole = c.kept_whole;
      s.branches = {check_branch_seen{4, -1, 2, 0, false, c.directive != nullptr,
                                      c.directive != nullptr ? c.directive : ""}};
    }
    const std::vector<check_finding> found =
        check_across({unix_gcc, unix_debug}, seen, '#');
    ASSERT_EQ(found.size(), 1u);
    if (c.note == nullptr) {
      EXPECT_TRUE(found[0].notes.empty());
      continue;
    }
    ASSERT_EQ(found[0].notes.size(), 1u);
    EXPECT_EQ(found[0].notes[0].line, 4u);
    EXPECT_EQ(check_note_text(found[0], 0), c.note);
    check_finding named = found[0];
    named.file = "make.tpl";
    EXPECT_NE(check_note_text(named, 0).find(" make.tpl' removes it"),
              std::string::npos);
  }
}

}  // namespace

namespace {

std::string Told(const std::vector<check_finding>& found) {
  std::string all;
  for (const check_finding& f : found)
    all += std::to_string(f.line) + ":" + std::to_string(f.column) + " " +
           check_message(f) + (f.notes.empty() ? "" : " +note") + "\n";
  return all;
}

}  // namespace

// The builds' records judged a part at a time, each time every block is
// closed, tell what one judgement of the whole tells, in the same order:
// a variable read first by the second build and set where the first build
// reads it later, places read first by the second build, and a block the
// reducer keeps as it stands in the last part.
TEST(CheckAcross, JudgedInPartsAsWhole) {
  check_build a = Build("COMPILER", "gcc");
  check_build b = Build("COMPILER", "cc");
  b.env.push_back(check_setting{"OS", "DOS", false});
  const std::vector<check_build> builds = {a, b};
  const check_env_seen compilr_unset{3, 5, "COMPILR", true, false, "", false, false, {}};
  const check_env_seen compilr_set{30, 5, "COMPILR", true, true, "x", true, false, {}};
  const check_env_seen compilor{4, 5, "COMPILOR", true, false, "", false, false, {}};
  check_env_seen os_late = OsDos("DOS");
  os_late.line = 40;
  std::vector<std::vector<check_seen>> parts(3, std::vector<check_seen>(2));
  // The first part: only the second build reads lines 3, 4 and 1; a branch at 2.
  parts[0][1].env = {compilr_unset, compilor, OsDos("DOS")};
  for (check_seen& s : parts[0])
    s.branches = {check_branch_seen{2, -1, 1, 0, false, true, "def OLD\n"}};
  // The second: the first build reads 30 (and sets COMPILR) and 40.
  parts[1][0].env = {compilr_set, os_late};
  for (check_seen& s : parts[1])
    s.branches = {check_branch_seen{25, -1, 2, 0, false, true, "def OLD2\n"}};
  // The third: a line that makes the reducer keep its block.
  parts[2][0].kept_whole = true;

  for (bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "a block kept whole" : "none kept whole");
    parts[2][0].kept_whole = kept;
    std::vector<check_seen> whole(2);
    check_across_judge judge(builds, '#');
    for (const std::vector<check_seen>& part : parts) {
      judge.judge(part);
      for (size_t i = 0; i < 2; ++i) {
        whole[i].kept_whole = whole[i].kept_whole || part[i].kept_whole;
        whole[i].env.insert(whole[i].env.end(), part[i].env.begin(), part[i].env.end());
        whole[i].branches.insert(whole[i].branches.end(), part[i].branches.begin(),
                                 part[i].branches.end());
      }
    }
    const std::vector<check_finding> at_once = check_across(builds, whole, '#');
    EXPECT_EQ(Told(judge.findings()), Told(at_once));
    // What the case is made to show is there.
    const std::string told = Told(at_once);
    EXPECT_EQ(told.find("'COMPILR'"), std::string::npos) << told;
    EXPECT_NE(told.find("'COMPILOR'"), std::string::npos) << told;
    EXPECT_EQ(told.find("+note") == std::string::npos, kept) << told;
  }
}

// Each build's records most often line up, record for record; where they
// do not (one build's in another order, or one missing a record), the
// records are matched by place and the findings are the same.
TEST(CheckAcross, RecordsMatchedByPlaceWhetherOrNotTheyLineUp) {
  const std::vector<check_build> builds = {Build("OS", "DOS"), Build("OS", "DOS"),
                                           Build("OS", "DOS")};
  check_env_seen late = OsDos("DOS");
  late.line = 9;
  std::vector<check_seen> lined_up(3);
  for (check_seen& s : lined_up) {
    s.env = {OsDos("DOS"), late};
    // Line 2's branch holds line 4's; line 12's is written by the last build.
    s.branches = {check_branch_seen{2, -1, 5, 0, false, true, "def OLD\n"},
                  check_branch_seen{4, 0, 2, 0, false, true, "def OLDER\n"},
                  check_branch_seen{12, -1, 3, 0, false, false, ""}};
  }
  lined_up[2].branches[2].written = 3;
  const std::string expected = Told(check_across(builds, lined_up, '#'));
  EXPECT_NE(expected.find("2:1 "), std::string::npos) << expected;
  EXPECT_EQ(expected.find("4:1 "), std::string::npos) << expected;
  EXPECT_EQ(expected.find("12:1 "), std::string::npos) << expected;

  // The middle build's records in the other order (each branch still
  // naming the one around it).
  std::vector<check_seen> reordered = lined_up;
  check_seen& middle = reordered[1];
  std::reverse(middle.env.begin(), middle.env.end());
  std::reverse(middle.branches.begin(), middle.branches.end());
  middle.branches[1].parent = 2;
  EXPECT_EQ(Told(check_across(builds, reordered, '#')), expected);

  // A build that read one condition fewer: the place is judged on the
  // others' records.
  std::vector<check_seen> fewer = lined_up;
  fewer[1].env.pop_back();
  EXPECT_EQ(Told(check_across(builds, fewer, '#')), expected);
}

// The qondel-reduce line of each branch stays its own when more conditions
// come than the judge remembers, and when one comes again after the judge
// has forgotten it.
TEST(CheckAcross, ReduceLinesPastWhatTheJudgeRemembers) {
  const size_t conditions = check_across_judge::kOptionsMemo + 2;
  std::vector<check_seen> seen(2);
  unsigned long line = 0;
  std::vector<size_t> asked;  // the condition of each branch, in order
  for (size_t i = 0; i < conditions + 3; ++i) asked.push_back(i < conditions ? i : i - conditions);
  for (size_t c : asked) {
    const std::string condition = "def N" + std::to_string(c) + "\n";
    line += 2;
    for (check_seen& s : seen)
      s.branches.push_back(check_branch_seen{line, -1, 1, 0, false, true, condition});
  }
  const std::vector<check_finding> found =
      check_across({Build("A", "1"), Build("B", "1")}, seen, '#');
  ASSERT_EQ(found.size(), asked.size());
  for (size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(found[i].notes.size(), 1u);
    EXPECT_EQ(check_note_text(found[i], 0),
              "with what every build given shares, 'qondel-reduce -U N" +
                  std::to_string(asked[i]) + "' removes it");
  }
}
