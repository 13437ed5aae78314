// The whole pipeline from raw bytes: input text conventions, pieces, the
// filter and the output conventions, as the driver runs them, with the
// names, environment, read sizes and I/O faults taken from the input (see
// fuzz_input.h).  Checks after every piece that the counters keep
// 0 <= active <= chosen <= depth and agree with the model, and at the end
// that the output is exactly the kept pieces with LF written as CR LF.
// Then runs qondel's own loop, which takes runs of lines at once, on the
// same input, at every step width of its scanning (AVX2, SSE2, plain bytes,
// as far as the processor has them), and checks that it ends the same way
// with the same output.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cond/cond.h"
#include "cond/reader.h"
#include "text/filter_loop.h"
#include "text/filter_runs.h"
#include "text/scan.h"
#include "text/stream.h"
#include "tests/support/fake_io.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/model.h"
#include "tests/support/pieces.h"

namespace {

// Where the input storage is not given: big enough for a few pieces, small
// enough that pieces cross block boundaries often.
const size_t kDefaultInStorage = 3 * LINE_SIZE + 17;
const size_t kDefaultOutStorage = 61;
// Upper bounds, so that one input cannot ask for huge buffers.
const size_t kMaxStorage = 256 * 1024;


void Fail(const char* what) {
  fprintf(stderr, "pipeline mismatch: %s\n", what);
  abort();
}

size_t Clamp(size_t n, size_t low, size_t high) {
  return n < low ? low : n > high ? high : n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input input = fuzz::Parse(data, size);
  const fuzz::Environment env(input.env);

  fuzz::DefineNames(input);

  cond_state state;
  cond_init(&state);
  model::Config config;
  if (input.configured) {
    config.prefix = input.prefix;
    config.comment = input.comment;
    config.keep = input.keep;
  }
  state.prefix = config.prefix;
  state.comment = config.comment;
  state.keep = config.keep;
  // The filter has no "exists" hook any more: the model has none either.
  model::Filter model(config, input.args, env.entries(), false);

  // Heap storage of exactly the asked size, so that the sanitizer sees any
  // step past it.
  const size_t in_size =
      Clamp(input.in_storage ? input.in_storage : kDefaultInStorage,
            TEXT_IN_MIN_STORAGE, kMaxStorage);
  const size_t out_size =
      Clamp(input.out_storage ? input.out_storage : kDefaultOutStorage, 2,
            kMaxStorage);
  std::vector<unsigned char> in_storage(in_size);
  std::vector<unsigned char> out_storage(out_size);

  long fail_read_at = input.fail_read_at;
  if (fail_read_at > static_cast<long>(input.body.size()))
    fail_read_at = static_cast<long>(input.body.size());
  support::FakeInput fake_in =
      support::MakeInput(input.body, input.reads, fail_read_at);
  support::FakeOutput fake_out;
  fake_out.fail_at = input.fail_write_at;
  const std::string& written = fake_out.written[1];

  // What the input holds up to the failure point, if any.
  const std::string delivered =
      fail_read_at >= 0 ? input.body.substr(0, fail_read_at) : input.body;
  const bool read_fails =
      fail_read_at >= 0 &&
      delivered.find(support::kCtrlZ) == std::string::npos;
  const std::vector<std::string> pieces = support::ReferencePieces(delivered);

  text_in in;
  text_in_open(&in, support::FakeRead, support::FakeWhy, &fake_in,
               in_storage.data(), in_storage.size());
  text_out out;
  text_out_open(&out, support::FakeWrite, support::FakeWhy, &fake_out, 1,
                out_storage.data(),
                out_storage.size());

  // The tool's own loop, with every piece checked on the way.
  std::string kept;
  size_t count = 0;
  auto check = [&](const char* piece, size_t length, cond_outcome outcome,
                   const cond_directive& read) {
    const int write = outcome & COND_WRITTEN;
    if (count >= pieces.size()) Fail("more pieces than the input holds");
    const std::string got(piece, length);
    if (got != pieces[count]) Fail("piece differs");
    if (piece[length] != '\0') Fail("piece not NUL-terminated");
    const cond_directive again = cond_read_keyword(piece, config.prefix);
    if (read.keyword != again.keyword || read.word != again.word ||
        read.after != again.after)
      Fail("the decision's reading differs from the reader's");
    ++count;

    const bool want = model.Line(got);
    if ((write != 0) != want) Fail("write decision differs from the model");
    if (!(0 <= state.active && state.active <= state.chosen &&
          state.chosen <= state.depth))
      Fail("counter invariant broken");
    const model::Counters& m = model.counters();
    if (m.depth != state.depth || m.active != state.active ||
        m.chosen != state.chosen)
      Fail("counters differ from the model");
    if (write) kept.append(got);
  };
  const int flushed = filter_text(&in, &out, &state, check);

  // qondel's loop on the same input, storage and faults, with each step
  // width of its scanning that the processor has.
  for (unsigned width : {32u, 16u, 1u}) {
    scan_use_width(width);
    support::FakeInput runs_fake_in =
        support::MakeInput(input.body, input.reads, fail_read_at);
    support::FakeOutput runs_fake_out;
    runs_fake_out.fail_at = input.fail_write_at;
    const std::string& runs_written = runs_fake_out.written[1];
    cond_state runs_state;
    cond_init(&runs_state);
    runs_state.prefix = config.prefix;
    runs_state.comment = config.comment;
    runs_state.keep = config.keep;
    text_in runs_in;
    text_in_open(&runs_in, support::FakeRead, support::FakeWhy, &runs_fake_in,
                 in_storage.data(), in_storage.size());
    text_out runs_out;
    text_out_open(&runs_out, support::FakeWrite, support::FakeWhy,
                  &runs_fake_out, 1, out_storage.data(), out_storage.size());
    const int runs_flushed = filter_runs(&runs_in, &runs_out, &runs_state);
    if (runs_flushed != flushed) Fail("run loop ends differently");
    if (runs_fake_out.failed != fake_out.failed)
      Fail("run loop fails to write differently");
    if (runs_fake_out.after_failure) Fail("run loop wrote after a failure");
    if (!runs_fake_out.written[2].empty()) Fail("run loop wrote to standard error");
    // Where a write failed, each loop got as far as its own write sizes
    // took it: what both wrote agrees up to the shorter.
    if (fake_out.failed) {
      const size_t common = runs_written.size() < written.size()
                                ? runs_written.size() : written.size();
      if (runs_written.compare(0, common, written, 0, common) != 0)
        Fail("run loop output differs before a write failure");
    } else {
      if (runs_written != written) Fail("run loop output differs");
      if ((runs_in.error != nullptr) != (in.error != nullptr))
        Fail("run loop tells a read failure differently");
      if (runs_state.depth != state.depth || runs_state.active != state.active ||
          runs_state.chosen != state.chosen)
        Fail("run loop ends in another state");
    }
  }
  scan_use_width(32);

  const std::string expected = support::AsWritten(kept);
  if (!fake_out.written[2].empty()) Fail("wrote to standard error");
  if (fake_out.after_failure) Fail("wrote after a failure");
  if (fake_out.failed) {
    // Whole blocks went out before the failure, and the failure is told.
    if (flushed == 0 || out.error == nullptr) Fail("write failure not told");
    if (expected.compare(0, written.size(), written) != 0)
      Fail("output before a write failure is not a prefix");
    return 0;
  }
  if (flushed != 0) Fail("flush failed without a write failure");
  if (count != pieces.size()) Fail("pieces missing");
  if (written != expected) Fail("output is not the kept pieces");
  if (read_fails != (in.error != nullptr)) Fail("read failure told wrongly");
  if (input.fail_write_at >= 0 &&
      expected.size() > static_cast<size_t>(input.fail_write_at))
    Fail("write should have failed");
  return 0;
}
