#include "check/session.h"

#include <algorithm>
#include <string>

#include "gtest/gtest.h"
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
    config.run = check_config{"t", nullptr, 0, 0, 0, nullptr, 0};
    config.builds.resize(builds);
    EXPECT_EQ(check_session(config, check_source{ReadWatched, support::FakeWhy, &t},
                            &out, &err),
              CHECK_STATUS_FOUND);
    check_out_flush(&err);
    EXPECT_EQ(t.told_before_end, builds == 0);
    EXPECT_NE(written.written[2].find("t:1:2: warning: '!ifdef' lists no name"),
              std::string::npos)
        << written.written[2];
  }
}

}  // namespace
