#include "check/session.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/platform.h"
#include "tests/support/fake_io.h"

namespace {

// A template read in small blocks that notes, at its end, whether a
// message had already been told by then.
struct WatchedTemplate {
  std::string text;
  size_t pos = 0;
  const check_out* err = nullptr;
  const support::FakeOutput* written = nullptr;
  bool told_before_end = false;
};

long ReadWatched(void* ctx, unsigned char* buf, size_t size) {
  WatchedTemplate* t = static_cast<WatchedTemplate*>(ctx);
  if (t->pos == t->text.size()) {
    t->told_before_end = t->err->raw.len != 0 || !t->written->written[2].empty();
    return 0;
  }
  const size_t n = std::min({size, size_t{64}, t->text.size() - t->pos});
  t->text.copy(reinterpret_cast<char*>(buf), n, t->pos);
  t->pos += n;
  return static_cast<long>(n);
}

// One build is checked as the template is read, and a finding is told as
// soon as it is found; several builds are checked on the template held
// whole, and their findings, merged, are told at the end.
TEST(CheckSession, OneBuildTellsFindingsAsItReads) {
  for (size_t builds : {size_t{0}, size_t{2}}) {
    SCOPED_TRACE(builds);
    support::FakeOutput written;
    check_out out, err;
    check_out_open(&out, support::FakeWrite, support::FakeWhy, &written, 1, "\n");
    check_out_open(&err, support::FakeWrite, support::FakeWhy, &written, 2, "\n");
    WatchedTemplate t;
    t.text = "!ifdef\n!endif\n";
    for (int i = 0; i < 200; ++i) t.text += "line\n";
    t.err = &err;
    t.written = &written;
    check_session_config config;
    config.run = check_config{"t", 0, 0, 0, nullptr, 0};
    config.builds.resize(builds);
    check_raw_source source(ReadWatched, support::FakeWhy, &t);
    EXPECT_EQ(check_session(config, &source, &out, &err),
              CHECK_STATUS_FOUND);
    check_out_flush(&err);
    EXPECT_EQ(t.told_before_end, builds == 0);
    EXPECT_NE(written.written[2].find("t:1:2: warning: '!ifdef' lists no name"),
              std::string::npos)
        << written.written[2];
  }
}

// Runs --matrix over `text` with `builds`; returns standard output.
std::string Matrix(const std::string& text, const std::vector<check_build>& builds) {
  support::FakeOutput written;
  check_out out, err;
  check_out_open(&out, support::FakeWrite, support::FakeWhy, &written, 1, "\n");
  check_out_open(&err, support::FakeWrite, support::FakeWhy, &written, 2, "\n");
  WatchedTemplate t;
  t.text = text;
  t.err = &err;
  t.written = &written;
  check_session_config config;
  config.run = check_config{"t", 0, 0, 0, nullptr, 0};
  config.builds = builds;
  config.matrix = 1;
  check_raw_source source(ReadWatched, support::FakeWhy, &t);
  check_session(config, &source, &out, &err);
  check_out_flush(&out);
  check_out_flush(&err);
  return written.written[1];
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Builds checked together in one pass, each with its own names and
// variables, mark every row as each build checked alone does.
TEST(CheckSession, BuildsTogetherMarkAsEachAlone) {
  std::string text =
      "!ifdef A\na\n!elif $V x*\nv\n!elifndef B\nnot b\n!else\nb\n!endif\n";
  for (int i = 0; i < 300; ++i) text += "plain\n";  // a run taken whole
  text += "!if $V xy\n!ifdef B\nxy b\n!endif\n!endif\n";
  std::vector<check_build> builds(4);
  builds[0].names = {"A"};
  builds[1].env = {check_setting{"QONDEL_TEST_V", "xy", false}};
  builds[2].names = {"B"};
  builds[3].names = {"B"};
  builds[3].env = {check_setting{"QONDEL_TEST_V", "xy", false}};
  for (std::string* at = &text; at->find("$V") != std::string::npos;)
    at->replace(at->find("$V"), 2, "$QONDEL_TEST_V");
  const std::vector<std::string> together = Lines(Matrix(text, builds));
  for (size_t b = 0; b < builds.size(); ++b) {
    SCOPED_TRACE(b);
    const std::vector<std::string> alone = Lines(Matrix(text, {builds[b]}));
    ASSERT_EQ(together.size(), alone.size() + 2 * (builds.size() - 1));
    // The rows: "LINE MARKS TEXT", after one header line per build.
    for (size_t r = 1; r + 1 < alone.size(); ++r) {
      const std::string& row = together[r + builds.size() - 1];
      EXPECT_EQ(row[7 + b], alone[r][7]) << row << " / " << alone[r];
    }
    EXPECT_EQ(together[together.size() - builds.size() + b].substr(8),
              alone.back().substr(8));
  }
  EXPECT_EQ(plat_getenv("QONDEL_TEST_V"), nullptr);  // put back
}

// The rows go to a temporary file as every build marks them; where the
// system makes none, they are held, and the listing is the same.
TEST(CheckSession, RowsHeldWhereNoTemporaryFileIsMade) {
  std::string text = "!ifdef A\na\n!else\nnot a\n!endif\n";
  for (int i = 0; i < 3000; ++i) text += "plain " + std::to_string(i) + "\n";
  std::vector<check_build> builds(2);
  builds[0].names = {"A"};
  const std::string kept = Matrix(text, builds);
  const char* was = plat_getenv("TMPDIR");
  const std::string old = was != nullptr ? was : "";
  ASSERT_EQ(plat_setenv("TMPDIR", "/nonexistent/qondel-check"), 0);
  const std::string held = Matrix(text, builds);
  plat_setenv("TMPDIR", was != nullptr ? old.c_str() : nullptr);
  EXPECT_TRUE(held == kept);
  EXPECT_NE(kept.find("  3005 ++ plain 2999\n"), std::string::npos);
}

}  // namespace
