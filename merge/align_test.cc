#include "merge/align.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace merge {
namespace {

// Lines as letters: one id per letter.
std::vector<LineId> Ids(const std::string& s) {
  std::vector<LineId> ids;
  for (char c : s) ids.push_back(static_cast<LineId>(static_cast<unsigned char>(c)));
  return ids;
}

// The pairs as "a-b" index pairs, for reading a failure.
std::string Show(const std::vector<std::pair<size_t, size_t>>& m) {
  std::string s;
  for (const auto& p : m) s += std::to_string(p.first) + "-" + std::to_string(p.second) + " ";
  return s;
}

TEST(AlignTwo, MatchesWhatAPersonWould) {
  struct Case {
    const char* a;
    const char* b;
    const char* matches;
  } cases[] = {
      {"abc", "abc", "0-0 1-1 2-2 "},
      {"abc", "axc", "0-0 2-2 "},
      {"abc", "abxc", "0-0 1-1 2-3 "},
      {"", "abc", ""},
      {"abc", "", ""},
      {"abc", "xyz", ""},
      // A line moved: the longer run stays matched.
      {"abcdef", "bcdefa", "1-0 2-1 3-2 4-3 5-4 "},
      // Blank lines ('_') are common; the rare line 'x' anchors the match
      // with the blanks around it, not the first blank with the first.
      {"a_x_b", "_x_c", "1-0 2-1 3-2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(Show(align_two(Ids(c.a), Ids(c.b), 256)), c.matches);
  }
}

TEST(AlignTwo, ALineMoreCommonThanTheLimitAnchorsNothing) {
  for (uint32_t k : {kRareLimit, kRareLimit + 1}) {
    SCOPED_TRACE(k);
    std::vector<LineId> a{1}, b{3, 2, 4};
    a.insert(a.end(), k, 2);
    a.push_back(5);
    EXPECT_EQ(align_two(a, b, 8).size(), k <= kRareLimit ? 1u : 0u);
  }
}

TEST(AlignTwo, MatchesAreEqualLinesInOrder) {
  const char* cases[][2] = {
      {"abcabcabc", "cbacbacba"}, {"aaaaab", "baaaaa"}, {"a_b_c_d_", "_d_c_b_a"},
      {"xyzxyzq", "qxyz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c[0]) + " / " + c[1]);
    const std::vector<LineId> a = Ids(c[0]), b = Ids(c[1]);
    const auto m = align_two(a, b, 256);
    for (size_t k = 0; k < m.size(); ++k) {
      EXPECT_EQ(a[m[k].first], b[m[k].second]);
      if (k > 0) {
        EXPECT_LT(m[k - 1].first, m[k].first);
        EXPECT_LT(m[k - 1].second, m[k].second);
      }
    }
  }
}

TEST(AlignAll, EachFileIsWhatHasItsBit) {
  const std::vector<std::vector<std::string>> families = {
      {"abcdef", "abXdef", "abcdeY", "Zbcdef"},
      {"abc", "abc", "abc"},
      {"", "abc", "c"},
      {"a_b_c", "c_b_a", "_abc_", "abc"},
      {"aaaa", "aa", "aaaaaa"},
  };
  for (const auto& family : families) {
    std::vector<std::vector<LineId>> files;
    std::string shown;
    for (const std::string& f : family) files.push_back(Ids(f)), shown += f + " ";
    SCOPED_TRACE(shown);
    const std::vector<Merged> merged = align_all(files, 256);
    for (size_t f = 0; f < files.size(); ++f) {
      std::vector<LineId> back;
      for (const Merged& m : merged)
        if ((m.files >> f) & 1) back.push_back(m.id);
      EXPECT_EQ(back, files[f]) << "file " << f;
    }
  }
}

TEST(AlignAll, ASharedChangeIsOneLine) {
  // Two of three files change the same line alike: the new line is one
  // line of the merge, held by both.
  const std::vector<Merged> merged = align_all({Ids("abc"), Ids("aXc"), Ids("aXc")}, 256);
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_EQ(merged[1].files, 1u);
  EXPECT_EQ(merged[2].id, static_cast<LineId>('X'));
  EXPECT_EQ(merged[2].files, 6u);
}

}  // namespace
}  // namespace merge
