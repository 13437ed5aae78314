/*
 * Tests the spec parser, the list reader and the environment round trip. Parse cases compare the
 * kept spec, the names and the settings written back as text. Error cases check the bad word that
 * is reported. List cases check comments, CR LF and the line number on failure. The last test
 * applies a build to real variables and checks that leave restores them.
 */
#include "check/builds.h"

#include <string.h>

#include "gtest/gtest.h"
#include "platform/platform.h"

namespace {

std::string Env(const char* name) {
  const char* v = plat_getenv(name);
  // The '=' prefix tells a variable set to empty ("=") apart from an unset one ("unset").
  return v != nullptr ? std::string("=") + v : "unset";
}

TEST(CheckBuilds, ASpecIsNamesSettingsAndRemovals) {
  const struct {
    const char* spec;
    std::string shown;  // spec as kept
    std::vector<std::string> names;
    std::string env;    // "NAME=VALUE" or "-NAME", blank-separated
  } cases[] = {
      {"", "", {}, ""},
      {" \t ", "", {}, ""},
      {"DEBUG", "DEBUG", {"DEBUG"}, ""},
      {"  DEBUG\tOS=DOS  -CC ", "DEBUG OS=DOS -CC", {"DEBUG"}, "OS=DOS -CC"},
      // A value may hold '=' and may be empty; a name may hold anything
      // but a blank, '#' and non-ASCII bytes included.
      {"V=a=b E= A#B GR\xc3\x96SSE", "V=a=b E= A#B GR\xc3\x96SSE",
       {"A#B", "GR\xc3\x96SSE"}, "V=a=b E="},
      {"A A OS=1 OS=2", "A A OS=1 OS=2", {"A", "A"}, "OS=1 OS=2"},
      // Quotes keep a blank in a word; a backslash stays as it is.
      {"P=\"C:\\Program Files\" A", "P=\"C:\\Program Files\" A", {"A"},
       "P=C:\\Program Files"},
      {"\"P=C:\\Program Files\"", "\"P=C:\\Program Files\"", {},
       "P=C:\\Program Files"},
      {"\"MY NAME\" E=\"\"", "\"MY NAME\" E=\"\"", {"MY NAME"}, "E="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    check_build b;
    const char* error = nullptr;
    std::string bad;
    ASSERT_EQ(check_build_parse(c.spec, strlen(c.spec), &b, &error, &bad), 0);
    EXPECT_EQ(b.spec, c.shown);
    EXPECT_EQ(b.names, c.names);
    std::string env;
    for (const check_setting& s : b.env) {
      if (!env.empty()) env += ' ';
      // Builds the same "NAME=VALUE" or "-NAME" form as the expected `env`, so the order of
      // settings is compared as well.
      env += s.unset ? "-" + s.name : s.name + "=" + s.value;
    }
    EXPECT_EQ(env, c.env);
  }
}

TEST(CheckBuilds, ANameKeepsTheSettingRightBeforeIt) {
  check_build b;
  const char* error;
  std::string bad;
  // `P=C:\Program Files` is unquoted, so it splits into the setting `P=C:\Program` and the name
  // Files, which records that setting. `-X` clears it, so B records nothing. The quoted `"Q=x y"`
  // is a setting, and the quoted name "C D" records nothing.
  const char spec[] = "A P=C:\\Program Files -X B \"Q=x y\" \"C D\"";
  ASSERT_EQ(check_build_parse(spec, strlen(spec), &b, &error, &bad), 0);
  EXPECT_EQ(b.names, (std::vector<std::string>{"A", "Files", "B", "C D"}));
  EXPECT_EQ(b.after_setting,
            (std::vector<std::string>{"", "P=C:\\Program", "", ""}));
}

TEST(CheckBuilds, WordsThatNameNothing) {
  const struct {
    const char* spec;
    const char* bad;
  } cases[] = {
      {"A -", "-"},
      {"=x", "=x"},
      {"-A=B", "-A=B"},
      {"A P=\"C:\\Program Files", "P=\"C:\\Program Files"},
      {"A \"\"", "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    check_build b;
    const char* error = nullptr;
    std::string bad;
    EXPECT_EQ(check_build_parse(c.spec, strlen(c.spec), &b, &error, &bad), -1);
    EXPECT_NE(error, nullptr);
    // The bad word is the raw text with its quotes: for an unclosed quote it runs to the end of
    // the spec.
    EXPECT_EQ(bad, c.bad);
  }
}

TEST(CheckBuilds, AListSkipsCommentsAndBlankLines) {
  std::vector<check_build> builds;
  unsigned long line;
  const char* error;
  std::string bad;
  ASSERT_EQ(check_builds_parse("# builds\n\nDEBUG  # the usual\r\n  \t\n"
                               "  # indented comment\nA#B OS=DOS\nLAST",
                               &builds, &line, &error, &bad),
            0);
  ASSERT_EQ(builds.size(), 3u);
  EXPECT_EQ(builds[0].spec, "DEBUG");
  EXPECT_EQ(builds[1].spec, "A#B OS=DOS");
  EXPECT_EQ(builds[2].spec, "LAST");

  // The '#' inside quotes is kept; the one after a blank outside quotes ends the line.
  ASSERT_EQ(check_builds_parse("P=\"a #b\" # c\n", &builds, &line, &error, &bad), 0);
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_EQ(builds[0].env[0].value, "a #b");

  EXPECT_EQ(check_builds_parse("A\n\nB -\n", &builds, &line, &error, &bad), -1);
  EXPECT_EQ(line, 3u);
  EXPECT_EQ(bad, "-");
  EXPECT_EQ(check_builds_parse(std::string("A\nB\0C\n", 6), &builds, &line,
                               &error, &bad),
            -1);
  EXPECT_EQ(line, 2u);
}

TEST(CheckBuilds, TheEnvironmentIsPutBack) {
  ASSERT_EQ(plat_setenv("QCB_SET", "before"), 0);
  ASSERT_EQ(plat_setenv("QCB_UNSET", nullptr), 0);
  check_build b;
  const char* error;
  std::string bad;
  // In the end QCB_SET holds 3 and QCB_UNSET is removed. Leave restores the five saved entries in
  // reverse, giving back "before" and unset.
  const char spec[] = "QCB_SET=1 QCB_UNSET=2 -QCB_SET QCB_SET=3 -QCB_UNSET";
  ASSERT_EQ(check_build_parse(spec, strlen(spec), &b, &error, &bad), 0);
  std::vector<check_saved_env> saved;
  ASSERT_EQ(check_build_enter(b, &saved), 0);
  EXPECT_EQ(Env("QCB_SET"), "=3");
  EXPECT_EQ(Env("QCB_UNSET"), "unset");
  check_build_leave(&saved);
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(Env("QCB_SET"), "=before");
  EXPECT_EQ(Env("QCB_UNSET"), "unset");
  // Removes the test's variable so it does not outlast the test.
  plat_setenv("QCB_SET", nullptr);
}

}  // namespace
