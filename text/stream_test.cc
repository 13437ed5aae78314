/*
 * Tests the text streams against fakes of the raw calls that keep their state in the globals
 * below. FakeRead hands out the global `source` in chunks; Pieces opens a text_in over it and
 * gathers every piece, which the tests compare with literal lists or with support::ReferencePieces
 * across many chunk and storage sizes. On the output side, FakeWrite accepts bytes up to a limit
 * and then fails, while RecordWrite keeps each write so that two ways of writing can be compared
 * write by write. Each test sets the globals it uses before it reads or writes. fail_at_end stays
 * set until a test clears it.
 */
#include "text/stream.h"

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "cond/cond.h"
#include "gtest/gtest.h"
#include "tests/support/pieces.h"
#include "text/filter_loop.h"

namespace {

// A fake standard input: hands out `source` in chunks of at most `chunk`
// bytes, then fails when `fail_at_end` is set.
std::string source;
// How far into `source` FakeRead has handed out bytes; it equals source.size() once everything has
// been read.
size_t source_pos;
size_t chunk;
bool fail_at_end;
// Counts calls made after `source` is used up. A read that stops at Ctrl-Z must leave this at 0.
int reads_after_end;

// Hands out the smallest of what is left, `chunk` and `size`: with 10 bytes left, chunk 7 and size
// 4, it copies 4.
long FakeRead(void*, unsigned char* buf, size_t size) {
  // Once `source` is used up, each further call is counted and returns 0 (end) or -1 (failure), as
  // fail_at_end says.
  if (source_pos == source.size()) {
    ++reads_after_end;
    return fail_at_end ? -1 : 0;
  }
  size_t n = source.size() - source_pos;
  if (n > chunk) n = chunk;
  if (n > size) n = size;
  source.copy(reinterpret_cast<char*>(buf), n, source_pos);
  source_pos += n;
  return static_cast<long>(n);
}

// The reason the failure tests expect to find in `error`.
const char* FakeWhy(void*) { return "fake failure"; }

// Reads all of `input` and returns the pieces.
// `junk` fills the record before it is opened, as an old one would.
std::vector<std::string> Pieces(const std::string& input, size_t chunk_size,
                                size_t storage_size = 4096,
                                const char** error = nullptr,
                                unsigned char junk = 0) {
  // Resets every input global except fail_at_end, which only the read-failure test sets and
  // clears.
  source = input;
  source_pos = 0;
  chunk = chunk_size;
  reads_after_end = 0;
  std::vector<unsigned char> storage(storage_size);
  text_in in;
  // Filling the record with `junk` makes any field that text_in_open left unset change the pieces
  // or the error it reports.
  memset(&in, junk, sizeof in);
  text_in_open(&in, FakeRead, FakeWhy, nullptr, storage.data(), storage.size());
  std::vector<std::string> pieces;
  const char* piece;
  size_t n;
  // text_in_next returns 0 both at the end and on failure, so the loop stops there. Each piece
  // must have a NUL right after its n bytes.
  while ((n = text_in_next(&in, &piece)) != 0) {
    EXPECT_EQ(piece[n], '\0');
    pieces.emplace_back(piece, n);
  }
  // Stays null on a clean end, and on Ctrl-Z.
  if (error != nullptr) *error = in.error;
  return pieces;
}

struct PieceCase {
  const char* what;
  std::string input;
  std::vector<std::string> pieces;
};

TEST(TextInTest, Pieces) {
  // Cut as 1022 bytes (PIECE_MAX), then 978 bytes plus the LF.
  const std::string long_line(2000, 'x');
  // The LF is looked for only within the first PIECE_MAX bytes of a piece. With 1022 'y' then LF
  // the LF falls outside that, so 1022 bytes are cut and "\n" comes alone. With 1021 'y' the LF is
  // the 1022nd byte, so the whole line is one piece.
  const PieceCase cases[] = {
      {"empty input", "", {}},
      {"lines", "a\nbb\n\nc\n", {"a\n", "bb\n", "\n", "c\n"}},
      {"last line without LF", "a\nb", {"a\n", "b"}},
      {"CR LF becomes LF", "a\r\nb\r\n", {"a\n", "b\n"}},
      {"stray CR inside a line", "a\rb\r\r\n\r", {"ab\n"}},
      {"lone CRs only", "\r\r\r", {}},
      {"Ctrl-Z ends the input", "a\nb\x1a" "c\nd\n", {"a\n", "b"}},
      {"Ctrl-Z first", "\x1a" "a\n", {}},
      {"NUL inside a line", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
      {"2000-byte line", long_line + "\n",
       {std::string(PIECE_MAX, 'x'), std::string(2000 - PIECE_MAX, 'x') + "\n"}},
      {"exactly PIECE_MAX then LF", std::string(PIECE_MAX, 'y') + "\n",
       {std::string(PIECE_MAX, 'y'), "\n"}},
      {"PIECE_MAX - 1 then LF", std::string(PIECE_MAX - 1, 'y') + "\n",
       {std::string(PIECE_MAX - 1, 'y') + "\n"}},
      {"CRs do not count towards a piece",
       std::string(PIECE_MAX - 1, 'z') + "\r\r\r\n",
       {std::string(PIECE_MAX - 1, 'z') + "\n"}},
      {"PIECE_MAX - 1 then CR LF", std::string(PIECE_MAX - 1, 'y') + "\r\n",
       {std::string(PIECE_MAX - 1, 'y') + "\n"}},
      {"exactly PIECE_MAX then CR LF", std::string(PIECE_MAX, 'y') + "\r\n",
       {std::string(PIECE_MAX, 'y'), "\n"}},
      {"2000-byte line with CR LF", long_line + "\r\n",
       {std::string(PIECE_MAX, 'x'), std::string(2000 - PIECE_MAX, 'x') + "\n"}},
      {"CR LF lines, then stray CRs", "a\r\nb\r\nc\rd\r\ne\n\r\r\nf\r\n",
       {"a\n", "b\n", "cd\n", "e\n", "\n", "f\n"}},
      {"CR CR LF", "a\r\r\nb\n", {"a\n", "b\n"}},
      {"CR after LF", "a\n\rb\r\n", {"a\n", "b\n"}},
      {"CR last", "a\r\nb\r", {"a\n", "b"}},
      {"blank CR LF lines", "\r\n\r\n\r\n", {"\n", "\n", "\n"}},
      {"Ctrl-Z after CR", "a\r\nb\r\x1a\n", {"a\n", "b"}},
  };
  // Every chunking of the input must give the same pieces: CR LF pairs,
  // Ctrl-Z and piece ends falling across reads change nothing.
  for (size_t chunk_size : {1, 2, 3, 7, 1000, 100000}) {
    // Each case is run at each chunk size, so CR LF pairs, Ctrl-Z and cut points land on either
    // side of a read boundary.
    for (const PieceCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", chunk " + std::to_string(chunk_size));
      EXPECT_EQ(Pieces(c.input, chunk_size), c.pieces);
    }
  }
}

// The 6-byte input comes in one read of up to 100 bytes. The Ctrl-Z in it marks the input done, so
// no read ever finds the end.
TEST(TextInTest, NothingIsReadAfterCtrlZ) {
  Pieces("a\n\x1a" "b\n", 100);
  EXPECT_EQ(reads_after_end, 0);
  EXPECT_EQ(source_pos, source.size());
}

// 5000 'q' give four cuts of 1022 bytes, then 912 'q' with the LF, then "end\n": 6 pieces. The
// smallest storage must give the same count as 4096 bytes.
TEST(TextInTest, SmallestStorage) {
  const std::string input = std::string(5000, 'q') + "\nend\n";
  EXPECT_EQ(Pieces(input, 100000, TEXT_IN_MIN_STORAGE).size(),
            Pieces(input, 100000).size());
}

TEST(TextInTest, MixedLineEndsInAnyStorage) {
  std::string input;
  for (int i = 0; i < 300; ++i) {
    // Line lengths run from 0 to 2093 bytes, so many lines are longer than PIECE_MAX and are cut.
    input += std::string(static_cast<size_t>(i * 7), 'q');
    input += i % 3 == 0 ? "\n" : "\r\n";
    // Every 50th line adds CRs that are not before an LF, which sends the reader down the path
    // that clears the held text of CRs.
    if (i % 50 == 0) input += "stray\rCR\r\r\n\r";
  }
  for (size_t storage_size : {TEXT_IN_MIN_STORAGE, size_t{4096}, size_t{1} << 20}) {
    for (size_t chunk_size : {1, 100, 100000}) {
      SCOPED_TRACE("storage " + std::to_string(storage_size) + ", chunk " +
                   std::to_string(chunk_size));
      EXPECT_EQ(Pieces(input, chunk_size, storage_size), support::ReferencePieces(input));
    }
  }
}

TEST(TextInTest, OpeningSetsTheWholeRecord) {
  const std::string input = "a\r\nbb\n" + std::string(3000, 'c') + "\nd";
  for (unsigned char junk : {0x00, 0x01, 0xA5, 0xFF}) {
    SCOPED_TRACE(static_cast<int>(junk));
    // Starts non-null, so the check below shows that Pieces stored in.error and that it was null.
    const char* error = "not set";
    EXPECT_EQ(Pieces(input, 100, 4096, &error, junk),
              support::ReferencePieces(input));
    EXPECT_EQ(error, nullptr);
  }
}

// Lines that fill the storage exactly in one read: the NUL after a piece
// and every read stay inside the storage (a guard byte after it stays).
TEST(TextInTest, NothingIsWrittenPastTheStorage) {
  const unsigned char kGuard = 0x5A;
  // Each line is `line` bytes. For 512, four lines fill exactly 2048 bytes before "tail" is added.
  for (size_t line : {size_t{512}, size_t{511}, size_t{1023}, PIECE_MAX}) {
    std::string input;
    while (input.size() < TEXT_IN_MIN_STORAGE)
      input += std::string(line - 1, 'x') + "\n";
    input += "tail";
    for (size_t chunk_size : {size_t{1}, TEXT_IN_MIN_STORAGE, input.size()}) {
      SCOPED_TRACE("line " + std::to_string(line) + ", chunk " +
                   std::to_string(chunk_size));
      source = input;
      source_pos = 0;
      chunk = chunk_size;
      // One byte longer than the size given to text_in_open; that last byte is the guard. cap
      // becomes 2047, so a piece's NUL can land at index 2047 at most.
      std::vector<unsigned char> storage(TEXT_IN_MIN_STORAGE + 1, kGuard);
      text_in in;
      text_in_open(&in, FakeRead, FakeWhy, nullptr, storage.data(), TEXT_IN_MIN_STORAGE);
      std::vector<std::string> pieces;
      const char* piece;
      size_t n;
      while ((n = text_in_next(&in, &piece)) != 0) {
        pieces.emplace_back(piece, n);
        // ASSERT ends the test at the first piece after which the guard byte has changed.
        ASSERT_EQ(storage[TEXT_IN_MIN_STORAGE], kGuard);
      }
      EXPECT_EQ(pieces, support::ReferencePieces(input));
    }
  }
}

TEST(TextInTest, ReadFailureEndsInputWithReason) {
  // With chunk 1, the read after "b" fails. The "b" already held is still delivered as the rest of
  // the input, and the failure reason goes to `error`.
  fail_at_end = true;
  const char* error = nullptr;
  EXPECT_EQ(Pieces("a\nb", 1, 4096, &error),
            (std::vector<std::string>{"a\n", "b"}));
  // Cleared so that later tests reading past the end of `source` get 0 again.
  fail_at_end = false;
  EXPECT_STREQ(error, "fake failure");
}

// A fake standard output that takes `limit` bytes, then fails.
std::string written;
// Total bytes FakeWrite accepts. A write that would go past this fails whole and adds nothing.
size_t limit;
// Counts every call, failed ones too, so the tests can show that nothing is tried after a failure.
int write_calls;

int FakeWrite(void*, int, const void* buf, size_t size) {
  ++write_calls;
  if (written.size() + size > limit) return -1;
  written.append(static_cast<const char*>(buf), size);
  return 0;
}

TEST(TextOutTest, LfBecomesCrLf) {
  const struct {
    const char* what;
    std::string text;
    std::string bytes;
  } cases[] = {
      {"line", "a\n", "a\r\n"},
      {"no LF", "abc", "abc"},
      {"several", "\n\nx\n", "\r\n\r\nx\r\n"},
      {"NUL kept", std::string("a\0b\n", 4), std::string("a\0b\r\n", 5)},
  };
  // 2 bytes is the smallest storage the header allows; with it, almost every byte forces a flush.
  for (size_t storage_size : {2, 3, 64}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", storage " + std::to_string(storage_size));
      written.clear();
      limit = 1000;
      std::vector<unsigned char> storage(storage_size);
      text_out out;
      text_out_open(&out, FakeWrite, FakeWhy, nullptr, 1, storage.data(), storage.size());
      EXPECT_EQ(text_out_write(&out, c.text.data(), c.text.size()), 0);
      EXPECT_EQ(text_out_flush(&out), 0);
      EXPECT_EQ(written, c.bytes);
    }
  }
}

// Records every write, to compare how two ways of writing cut the text.
std::vector<std::string> writes;

// Never fails; it keeps each write whole, so the cut points can be compared.
int RecordWrite(void*, int, const void* buf, size_t size) {
  writes.emplace_back(static_cast<const char*>(buf), size);
  return 0;
}

// Writes `pieces` with text_out_piece or text_out_write; returns the writes.
std::vector<std::string> WritePieces(const std::vector<std::string>& pieces,
                                     size_t storage_size, bool as_pieces) {
  // The recording global is shared, so each call starts it empty.
  writes.clear();
  std::vector<unsigned char> storage(storage_size);
  text_out out;
  text_out_open(&out, RecordWrite, FakeWhy, nullptr, 1, storage.data(), storage.size());
  for (const std::string& p : pieces) {
    const int r = as_pieces ? text_out_piece(&out, p.data(), p.size())
                            : text_out_write(&out, p.data(), p.size());
    EXPECT_EQ(r, 0);
  }
  EXPECT_EQ(text_out_flush(&out), 0);
  return writes;
}

TEST(TextOutTest, PieceWritesLikeText) {
  const struct {
    const char* what;
    std::vector<std::string> pieces;
  } cases[] = {
      {"lines", {"a\n", "bb\n", "\n", "ccc\n"}},
      {"last piece without LF", {"a\n", "b"}},
      {"empty piece", {"a\n", "", "b\n"}},
      {"pieces of a long line", {std::string(PIECE_MAX, 'x'), "yz\n"}},
      {"NUL kept", {std::string("a\0b\n", 4)}},
      {"many short lines", std::vector<std::string>(100, "ab\n")},
  };
  // Storage sizes where a piece fits, just fits, just misses and never fits.
  for (size_t storage_size : {2, 3, 4, 5, 7, 64, 4096}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", storage " + std::to_string(storage_size));
      EXPECT_EQ(WritePieces(c.pieces, storage_size, true),
                WritePieces(c.pieces, storage_size, false));
    }
  }
}

// Once a write has failed, every later call fails and nothing more is
// tried, whether it would fit the buffer or not.
TEST(TextOutTest, EveryCallFailsAfterAFailure) {
  const struct {
    const char* what;
    const char* before;  // written before the failing call
    const char* text;    // the call that fails: a write, or a flush if null
    bool raw;            // the write is text_out_raw's, not text_out_write's
  } cases[] = {
      {"write past the buffer", "", "abcdef", false},
      {"write with an LF past the buffer", "", "abcd\n", false},
      {"raw write past the buffer", "", "abcdef", true},
      {"flush with room left", "ab", nullptr, false},
      {"flush of a full buffer", "abcd", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    written.clear();
    // Every write fails, even an empty one, since 0 + size > 0 for any bytes.
    limit = 0;  // every write fails
    write_calls = 0;
    unsigned char storage[4];
    text_out out;
    text_out_open(&out, FakeWrite, FakeWhy, nullptr, 1, storage, sizeof storage);
    // `before` is at most 4 bytes, so it fits in the buffer and no write is tried yet.
    ASSERT_EQ(text_out_write(&out, c.before, strlen(c.before)), 0);
    if (c.text != nullptr) {
      EXPECT_EQ(c.raw ? text_out_raw(&out, c.text, strlen(c.text))
                      : text_out_write(&out, c.text, strlen(c.text)),
                -1);
    } else {
      EXPECT_EQ(text_out_flush(&out), -1);
    }
    EXPECT_STREQ(out.error, "fake failure");
    // After the failure, the count must not grow, whichever call is made.
    const int calls = write_calls;
    EXPECT_EQ(text_out_write(&out, "x", 1), -1);
    EXPECT_EQ(text_out_write(&out, "\n", 1), -1);
    EXPECT_EQ(text_out_piece(&out, "y\n", 2), -1);
    EXPECT_EQ(text_out_piece(&out, "z", 1), -1);
    EXPECT_EQ(text_out_raw(&out, "w", 1), -1);
    EXPECT_EQ(text_out_flush(&out), -1);
    EXPECT_EQ(write_calls, calls);
    EXPECT_EQ(written, "");
  }
}

TEST(TextOutTest, NothingToWriteWritesNothing) {
  written.clear();
  limit = 0;  // any write would fail
  write_calls = 0;
  unsigned char storage[4];
  text_out out;
  text_out_open(&out, FakeWrite, FakeWhy, nullptr, 1, storage, sizeof storage);
  EXPECT_EQ(text_out_flush(&out), 0);
  EXPECT_EQ(text_out_write(&out, "", 0), 0);
  // An empty piece, right after an LF that is not its own.
  const char line[] = "a\n";
  // line + 2 points at the NUL after "a\n". The size-0 check sends this to text_out_write, which
  // adds nothing, so piece[size - 1], here the LF, is never read as if it ended the piece.
  EXPECT_EQ(text_out_piece(&out, line + 2, 0), 0);
  EXPECT_EQ(out.len, 0u);
  EXPECT_EQ(text_out_flush(&out), 0);
  EXPECT_EQ(write_calls, 0);
  EXPECT_EQ(out.error, nullptr);
}

TEST(TextOutTest, WriteFailureSticks) {
  written.clear();
  limit = 4;
  write_calls = 0;
  unsigned char storage[4];
  text_out out;
  text_out_open(&out, FakeWrite, FakeWhy, nullptr, 1, storage, sizeof storage);
  // "ab\r\n" is 4 bytes and fills the buffer exactly, with no write yet.
  EXPECT_EQ(text_out_write(&out, "ab\n", 3), 0);      // "ab\r\n" fills the buffer
  // The full buffer is flushed first: 4 bytes, which is within the limit. Then "cd\r\n" fills the
  // buffer again.
  EXPECT_EQ(text_out_write(&out, "cd\n", 3), 0);      // first write succeeds
  // Adding "efghij" finds the buffer full and flushes it, but 4 + 4 bytes would pass the limit, so
  // the write fails.
  EXPECT_EQ(text_out_write(&out, "efghij\n", 7), -1);  // second fails
  EXPECT_STREQ(out.error, "fake failure");
  const int calls = write_calls;
  EXPECT_EQ(text_out_write(&out, "x", 1), -1);
  EXPECT_EQ(text_out_flush(&out), -1);
  EXPECT_EQ(write_calls, calls);  // nothing more is tried
  // Only the first flush reached the output.
  EXPECT_EQ(written, "ab\r\n");
}

// The loop shows its watcher every piece with the filter's decision told
// whole (written, dropped or consumed), and writes the kept ones.
TEST(FilterLoopTest, WatcherSeesEveryPiece) {
  // "b\n" lies inside an !ifdef of a name that is never defined, so the filter drops it. The
  // directives are not written.
  source = "a\n!ifdef UNSET\nb\n!endif\n";
  source_pos = 0;
  chunk = 100;
  writes.clear();
  unsigned char in_storage[TEXT_IN_MIN_STORAGE];
  unsigned char out_storage[64];
  text_in in;
  text_in_open(&in, FakeRead, FakeWhy, nullptr, in_storage, sizeof in_storage);
  text_out out;
  text_out_open(&out, RecordWrite, FakeWhy, nullptr, 1, out_storage, sizeof out_storage);
  cond_state state;
  cond_init(&state);
  // Directive lines are those that begin with '!'.
  state.prefix = '!';
  std::vector<std::pair<std::string, cond_outcome>> seen;
  EXPECT_EQ(filter_text(&in, &out, &state,
                        [&seen](const char* piece, size_t length,
                                cond_outcome outcome, const cond_directive&) {
                          seen.emplace_back(std::string(piece, length), outcome);
                        }),
            0);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, cond_outcome>>{
                      {"a\n", COND_TEXT_WRITTEN},
                      {"!ifdef UNSET\n", COND_IF_SKIPS},
                      {"b\n", COND_TEXT_DROPPED},
                      {"!endif\n", COND_END}}));
  // Only "a\n" is kept, and it reaches the output as one write with CR LF.
  EXPECT_EQ(writes, std::vector<std::string>{"a\r\n"});
}

}  // namespace
