#include "check/told.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BuildsName, RunsOfThreeOrMoreAreWrittenAsTheirEnds) {
  struct {
    std::vector<int> builds;
    const char* name;
  } cases[] = {
      {{1, 3}, "builds 1, 3"},
      {{1, 2}, "builds 1, 2"},
      {{1, 2, 3}, "builds 1-3"},
      {{1, 2, 3, 5}, "builds 1-3, 5"},
      {{2, 4, 5, 6, 7, 9, 10}, "builds 2, 4-7, 9, 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_builds_name(c.builds), c.name);
  }
}

check_reported At(unsigned long line, check_id id, int build) {
  check_finding f = check_found(id, line, 1, 1);
  return check_reported{f, build};
}

// The same finding in several builds is told once, naming the builds it
// holds in ("every build" when it holds in all of them); in one, that
// build.  What is told of every build together names none.
TEST(Told, TheSameFindingOfSeveralBuildsIsToldOnce) {
  std::vector<check_build> builds(3);
  builds[1].spec = "B";
  const std::vector<check_reported> told = check_told(
      {At(4, CHECK_STRAY_DIRECTIVE, 1), At(6, CHECK_OPEN_BLOCK, 1),
       At(4, CHECK_STRAY_DIRECTIVE, 2), At(8, CHECK_OPEN_BLOCK, 2),
       At(4, CHECK_STRAY_DIRECTIVE, 3), At(6, CHECK_OPEN_BLOCK, 3),
       At(9, CHECK_NO_BUILD_WRITES, 0)},
      builds);
  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told[0].finding.line, 4u);
  EXPECT_EQ(told[0].build, 0);
  EXPECT_EQ(told[0].finding.build, "every build");
  EXPECT_TRUE(told[0].finding.builds.empty());
  EXPECT_EQ(told[1].finding.line, 6u);
  EXPECT_EQ(told[1].finding.build, "builds 1, 3");
  EXPECT_EQ(told[1].finding.builds, (std::vector<int>{1, 3}));
  EXPECT_EQ(told[2].finding.line, 8u);
  EXPECT_EQ(told[2].build, 2);
  EXPECT_EQ(told[2].finding.build, "build 2: B");
  EXPECT_EQ(told[3].build, 0);
  EXPECT_EQ(told[3].finding.build, "");
}

}  // namespace
