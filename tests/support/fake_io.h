// Fake raw standard streams for the stream layer and the programs' loops:
// an input handed out in reads of chosen sizes that may fail at a chosen
// byte, and outputs that keep what was written and may fail at a chosen
// size.  One of each per process, reset before each run.
#ifndef QONDEL_TESTS_SUPPORT_FAKE_IO_H_
#define QONDEL_TESTS_SUPPORT_FAKE_IO_H_

#include <string.h>

#include <string>
#include <vector>

namespace support {

/// The fake input's text and how it is handed out.
struct FakeInput {
  std::string text;
  size_t pos = 0;
  std::vector<size_t> reads;  ///< sizes of successive reads, cycled; 0 counts as 1
  size_t next_read = 0;
  long fail_at = -1;          ///< every read fails once this many bytes are out; -1 never
};

/// What was written to streams 1 and 2, and when stream 1 fails.
struct FakeOutput {
  std::string written[3];
  long fail_at = -1;      ///< stream 1 fails when it would pass this many bytes; -1 never
  bool failed = false;    ///< stream 1 has failed
  bool after_failure = false;  ///< something was written to stream 1 after it failed
};

inline FakeInput fake_input;
inline FakeOutput fake_output;

/// Starts both fakes afresh: `text` to be read with `reads`, and empty
/// outputs.
inline void ResetFakes(const std::string& text,
                       const std::vector<size_t>& reads = {},
                       long fail_read_at = -1, long fail_write_at = -1) {
  fake_input = FakeInput();
  fake_input.text = text;
  fake_input.reads = reads;
  fake_input.fail_at = fail_read_at;
  fake_output = FakeOutput();
  fake_output.fail_at = fail_write_at;
}

/// A raw read (raw_read_fn) from fake_input.
inline long FakeRead(unsigned char* buf, size_t size) {
  FakeInput& in = fake_input;
  const size_t len = in.text.size();
  if (in.fail_at >= 0 && in.pos >= static_cast<size_t>(in.fail_at)) return -1;
  if (in.pos == len) return 0;
  size_t n = size;
  if (!in.reads.empty()) {
    size_t want = in.reads[in.next_read++ % in.reads.size()];
    if (want == 0) want = 1;
    if (want < n) n = want;
  }
  if (n > len - in.pos) n = len - in.pos;
  if (in.fail_at >= 0 && n > static_cast<size_t>(in.fail_at) - in.pos)
    n = static_cast<size_t>(in.fail_at) - in.pos;
  memcpy(buf, in.text.data() + in.pos, n);
  in.pos += n;
  return static_cast<long>(n);
}

/// A raw write (raw_write_fn) into fake_output.
inline int FakeWrite(int fd, const void* buf, size_t size) {
  FakeOutput& out = fake_output;
  if (fd < 1 || fd > 2) return -1;
  if (fd == 1) {
    if (out.failed) out.after_failure = true;
    if (out.fail_at >= 0 &&
        out.written[1].size() + size > static_cast<size_t>(out.fail_at)) {
      out.failed = true;
      return -1;
    }
  }
  out.written[fd].append(static_cast<const char*>(buf), size);
  return 0;
}

/// Why a fake read or write failed.
inline const char* FakeWhy() { return "injected failure"; }

}  // namespace support

#endif  // QONDEL_TESTS_SUPPORT_FAKE_IO_H_
