// Fake raw standard streams for the stream layer and the programs' loops:
// an input handed out in reads of chosen sizes that may fail at a chosen
// byte, and outputs that keep what was written and may fail at a chosen
// size.  Each run makes its own and hands them to the streams as the
// callbacks' context.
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

/// `text` to be read with `reads`, failing at byte `fail_read_at`.
inline FakeInput MakeInput(const std::string& text,
                           const std::vector<size_t>& reads = {},
                           long fail_read_at = -1) {
  FakeInput in;
  in.text = text;
  in.reads = reads;
  in.fail_at = fail_read_at;
  return in;
}

/// A raw read (raw_read_fn) from the FakeInput `ctx`.
inline long FakeRead(void* ctx, unsigned char* buf, size_t size) {
  FakeInput& in = *static_cast<FakeInput*>(ctx);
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

/// A raw write (raw_write_fn) into the FakeOutput `ctx`.
inline int FakeWrite(void* ctx, int fd, const void* buf, size_t size) {
  FakeOutput& out = *static_cast<FakeOutput*>(ctx);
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
inline const char* FakeWhy(void*) { return "injected failure"; }

}  // namespace support

#endif  // QONDEL_TESTS_SUPPORT_FAKE_IO_H_
