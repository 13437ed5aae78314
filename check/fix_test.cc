/*
 * Tests the fix helpers through their public calls: merging the edits of one line, settling a
 * rewrite against stub rule sets that implement check_line_draws, the gate that gives each finding
 * of a line one fix or a note and withdraws a block's fixes together, and writing a template's
 * bytes with the fixes applied. The stubs only count bytes or look for a word, so each expected
 * rewrite can be traced by hand.
 */
#include "check/fix.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Builds a fix that takes the whole string as the line as read, so the edit's `from` is the `size`
// bytes at `start` of `text`; start plus size must stay within it.
check_fix Replace(unsigned long line, const std::string& text, size_t start,
                  size_t size, const std::string& to) {
  return check_fix_replace(line, text.data(), text.size(), start, size, to);
}

TEST(CheckFix, MergedIntoOneEditOfTheLine) {
  const std::string line = "!if$P C:\\A D:\\B";
  // The C++ literal is `!if$P C:\A D:\B`, whose byte 8 is the first backslash: an empty insert at
  // 9 doubles it, and the insert at 13 doubles the second one.
  check_fix fix = Replace(1, line, 9, 0, "\\");
  // The same edit again is counted once; another range is added in order.
  EXPECT_EQ(check_fix_merge(&fix, Replace(1, line, 9, 0, "\\")), 0);
  EXPECT_EQ(check_fix_merge(&fix, Replace(1, line, 13, 0, "\\")), 0);
  // Replacing '!' with itself changes no byte, but although it is merged last it sorts to the
  // front, which the check of edits[0] shows.
  EXPECT_EQ(check_fix_merge(&fix, Replace(1, line, 0, 1, "!")), 0);
  ASSERT_EQ(fix.edits.size(), 3u);
  EXPECT_EQ(fix.edits[0].start, 0u);
  EXPECT_EQ(check_fix_applied(fix), "!if$P C:\\\\A D:\\\\B");
  // Two different rewrites of the same bytes cannot both be right: the
  // fix stays as it was.
  EXPECT_EQ(check_fix_merge(&fix, Replace(1, line, 8, 3, "X")), -1);
  // Equal starts always count as overlapping, so a different insert at 9 is refused even though
  // neither edit replaces a byte.
  EXPECT_EQ(check_fix_merge(&fix, Replace(1, line, 9, 0, "/")), -1);
  // A fix of another line is refused before any edit is compared.
  EXPECT_EQ(check_fix_merge(&fix, Replace(2, "x", 0, 1, "y")), -1);
  EXPECT_EQ(check_fix_applied(fix), "!if$P C:\\\\A D:\\\\B");
}

// A rule set that draws a finding on every line with fewer than `needed`
// bytes 'x', whose mend adds one more (or, without `mends`, offers none).
struct stub_rules : check_line_draws {
  stub_rules(size_t n, bool m) : needed(n), mends(m) {}
  size_t needed;
  bool mends;
  int asked = 0;  // lines it was asked about
  // Settling calls this once per round, so `asked` bounds the rounds it took.
  std::vector<check_finding> draws(unsigned long line,
                                   const std::string& text) override {
    ++asked;
    if (text.size() >= needed) return {};
    check_finding f = check_found(CHECK_KEYWORD_CASE, line, 1, 1);
    if (mends) f.fix = Replace(line, text, text.size(), 0, "x");
    return {f};
  }
};

TEST(CheckFix, SettledInAtMostTheRoundsGiven) {
  // The first rewrite writes one 'x'; each round after it mends one more.
  const struct {
    const char* what;
    size_t needed;
    bool mends;
    bool settled;
  } cases[] = {
      {"passes as first written", 1, true, true},
      {"one mend", 2, true, true},
      {"every round used", static_cast<size_t>(CHECK_FIX_ROUNDS), true, true},
      {"a round too many", static_cast<size_t>(CHECK_FIX_ROUNDS) + 1, true, false},
      {"a finding with no mend", 2, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stub_rules rules(c.needed, c.mends);
    // With `needed` 2, round 0 sees "x" and mends it to "xx", and round 1 draws nothing, so the
    // rules are asked twice.
    check_fix fix = Replace(3, "", 0, 0, "x");
    std::string why;
    const int settled = check_fix_settle(&fix, &why, &rules);
    EXPECT_EQ(settled == 0, c.settled);
    // With `needed` CHECK_FIX_ROUNDS + 1, the last round's finding is not mended because round + 1
    // is no longer below the limit, so the rules are still asked only CHECK_FIX_ROUNDS times.
    EXPECT_LE(rules.asked, CHECK_FIX_ROUNDS);
    if (c.settled) {
      EXPECT_EQ(check_fix_applied(fix), std::string(c.needed, 'x'));
      EXPECT_EQ(fix.line, 3u);
      // Where mends were needed, the fix is rebuilt as one edit between the bytes the line keeps
      // at its start and end; from an empty line that is a single insert of the whole result.
      EXPECT_EQ(fix.edits.size(), 1u);
      EXPECT_TRUE(why.empty());
    } else {
      // The note names the line as last written and what it draws.
      EXPECT_EQ(why.find("no fix is offered: written '"), 0u) << why;
      EXPECT_NE(why.find("[keyword-case]"), std::string::npos) << why;
    }
  }
}

TEST(CheckFix, GateGivesEveryFindingOfALineOneFixOrANote) {
  // Lines 1 and 2 are settled in one mend; line 3 needs a round too many.
  const auto fixed = [](unsigned long line, const std::string& text,
                        size_t size, const std::string& to) {
    check_finding f = check_found(CHECK_KEYWORD_CASE, line, 1, 1);
    f.fix = Replace(line, text, 0, size, to);
    return f;
  };
  std::vector<check_finding> found = {
      fixed(1, "ab", 1, "x"),
      fixed(1, "ab", 1, "x"),
      check_found(CHECK_KEYWORD_CASE, 2, 1, 1),
      fixed(3, "", 0, std::string(1, 'x')),
  };
  std::vector<check_finding*> gated;
  for (check_finding& f : found) gated.push_back(&f);
  // The stub counts every byte: "xb" needs one 'x' more.
  struct lines : check_line_draws {
    std::vector<check_finding> draws(unsigned long line,
                                     const std::string& text) override {
      const size_t needed = line == 3 ? static_cast<size_t>(CHECK_FIX_ROUNDS) + 1 : 3;
      if (text.size() >= needed) return {};
      check_finding f = check_found(CHECK_KEYWORD_CASE, line, 1, 1);
      f.fix = Replace(line, text, text.size(), 0, "x");
      return {f};
    }
  };
  lines stub;
  check_fix_gate(gated, &stub);
  EXPECT_EQ(check_fix_applied(found[0].fix), "xbx");
  EXPECT_EQ(check_fix_applied(found[1].fix), "xbx");
  EXPECT_TRUE(found[0].notes.empty());
  // A finding without a fix gets neither a fix nor a note.
  EXPECT_EQ(found[2].fix.line, 0u);
  EXPECT_TRUE(found[2].notes.empty());
  EXPECT_EQ(found[3].fix.line, 0u);
  ASSERT_EQ(found[3].notes.size(), 1u);
  EXPECT_EQ(found[3].notes[0].line, 3u);
  EXPECT_EQ(found[3].notes[0].text.find("no fix is offered"), 0u);
}

TEST(CheckFix, GateFixesABlocksLinesTogetherOrNotAtAll) {
  // A line written with "bad" in it draws a finding with no mend.
  struct refuses_bad : check_line_draws {
    std::vector<check_finding> draws(unsigned long line,
                                     const std::string& text) override {
      // The finding carries no fix, so a rewrite that keeps "bad" can never settle.
      if (text.find("bad") == std::string::npos) return {};
      return {check_found(CHECK_NAME_TOO_LONG, line, 1, 1)};
    }
  };
  // A keyword line lower-cased; `opener`: the block's opener it needs.
  struct line_fix {
    unsigned long line;
    std::string text;
    unsigned long opener;
    bool closes;
  };
  const struct {
    const char* what;
    std::vector<line_fix> lines;
    std::vector<unsigned long> offered;  // openers handed on with a fix
    std::vector<unsigned long> kept;     // lines whose fix is offered
    unsigned long noted;                 // a line withdrawn, and its note
    std::string note;
  } cases[] = {
      {"the opener refused: its '!else' and '!endif' go",
       {{1, "!IFDEF bad", 0, false}, {3, "!ELSE", 1, false}, {5, "!ENDIF", 1, true}},
       {}, {}, 5,
       "no fix is offered: written '!endif', the line that opens its block, "
       "line 1, stays as it is"},
      {"the '!endif' refused: its opener goes, and with it the '!else'",
       {{1, "!IFDEF A", 0, false}, {3, "!ELSE", 1, false}, {5, "!ENDIF bad", 1, true}},
       {}, {}, 1,
       "no fix is offered: written '!ifdef A', the line that closes its "
       "block, line 5, stays as it is"},
      {"an '!else' refused: its opener and '!endif' stay",
       {{1, "!IFDEF A", 0, false}, {3, "!ELSE bad", 1, false}, {5, "!ENDIF", 1, true}},
       {}, {1, 5}, 0, ""},
      {"the opener handed on before with its fix",
       {{3, "!ENDIF", 1, true}}, {1}, {3}, 0, ""},
      {"the opener handed on before without one",
       {{3, "!ENDIF", 1, true}}, {}, {}, 3,
       "no fix is offered: written '!endif', the line that opens its block, "
       "line 1, stays as it is"},
      {"the outer opener refused around a block that is fixed",
       {{1, "!IFDEF bad", 0, false}, {2, "!IFDEF B", 0, false},
        {4, "!ENDIF", 2, true}, {5, "!ENDIF", 1, true}},
       {}, {2, 4}, 5,
       "no fix is offered: written '!endif', the line that opens its block, "
       "line 1, stays as it is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<check_finding> found;
    for (const line_fix& l : c.lines) {
      check_finding f = check_found(CHECK_KEYWORD_CASE, l.line, 2, 1);
      // `word` is the keyword's length after the leading '!', up to the first space or the line
      // end; for "!IFDEF bad" it is 5, so bytes 1 to 5 become "ifdef". The subtraction lower-cases
      // only upper-case letters, which is all these keywords hold.
      const size_t word = l.text.find(' ') == std::string::npos
                              ? l.text.size() - 1
                              : l.text.find(' ') - 1;
      std::string lower = l.text.substr(1, word);
      for (char& ch : lower) ch = static_cast<char>(ch - 'A' + 'a');
      f.fix = Replace(l.line, l.text, 1, word, lower);
      f.fix.opener = l.opener;
      f.fix.closes = l.closes;
      found.push_back(f);
    }
    std::vector<check_finding*> gated;
    for (check_finding& f : found) gated.push_back(&f);
    refuses_bad stub;
    check_fix_gate(gated, &stub, c.offered);
    std::vector<unsigned long> kept;
    for (const check_finding& f : found) {
      if (f.fix.line != 0) {
        // `kept` gathers finding lines in the order of `found`, so each case lists its kept lines
        // in that order.
        kept.push_back(f.line);
        EXPECT_TRUE(f.notes.empty());
      } else {
        ASSERT_EQ(f.notes.size(), 1u);
        // Only the named line's note text is compared; every other withdrawn line just has to
        // carry one note.
        if (f.line == c.noted) {
          EXPECT_EQ(f.notes[0].text, c.note);
        }
      }
    }
    EXPECT_EQ(kept, c.kept);
  }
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
