#include "text/scan.h"

#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cond/cond.h"
#include "cond/reader.h"
#include "gtest/gtest.h"
#include "text/filter_loop.h"
#include "text/filter_runs.h"
#include "text/stream.h"
#include "tests/support/fake_io.h"
#include "tests/support/pieces.h"

namespace {

// The bytes of `text` on the heap, exactly as many, so that the sanitizer
// sees any read past them.
std::vector<unsigned char> Bytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

size_t Scan(const std::string& text, char prefix = '!') {
  const std::vector<unsigned char> b = Bytes(text);
  return scan_run(b.data(), b.size(), static_cast<unsigned char>(prefix));
}

size_t ScanPlain(const std::string& text, char prefix = '!') {
  const std::vector<unsigned char> b = Bytes(text);
  return scan_run_plain(b.data(), b.size(), static_cast<unsigned char>(prefix));
}

std::string Put(const std::string& run) {
  const std::vector<unsigned char> b = Bytes(run);
  std::vector<unsigned char> out(2 * b.size() + PUT_RUN_SLACK);
  return std::string(out.data(), put_run(out.data(), b.data(), b.size()));
}

std::string PutPlain(const std::string& run) {
  const std::vector<unsigned char> b = Bytes(run);
  std::vector<unsigned char> out(2 * b.size() + PUT_RUN_SLACK);
  return std::string(out.data(), put_run_plain(out.data(), b.data(), b.size(), 0));
}

// copy_run on `text`: the run's length and what it wrote.
std::pair<size_t, std::string> Copy(const std::string& text, char prefix = '!') {
  const std::vector<unsigned char> b = Bytes(text);
  std::vector<unsigned char> out(2 * b.size() + PUT_RUN_SLACK);
  unsigned char* end = out.data();
  const size_t run =
      copy_run(b.data(), b.size(), static_cast<unsigned char>(prefix), &end);
  return {run, std::string(out.data(), end)};
}

struct RunCase {
  const char* what;
  std::string text;
  size_t run;  // what the run holds of it
};

void FastAgreesWithPlainAtOneWidth();

TEST(ScanTest, RunEndsWhereTheFilterHasToLook) {
  const std::string line(40, 'x');
  const std::string lines = line + "\n" + line + "\n" + line + "\n";  // 123 bytes
  const std::string piece_line(PIECE_MAX - 1, 'p');  // with its LF, one piece
  const RunCase cases[] = {
      {"nothing", "", 0},
      {"a line without LF is not whole", "abc", 0},
      {"whole lines, then an unfinished one", lines + "tail", 123},
      {"a directive line first", "!if x\n" + lines, 0},
      {"a directive line after three", lines + "!endif\n" + lines, 123},
      {"'!' inside a line is text", "a!b\n!\n", 4},
      {"blank lines", "\n\n\n!x\n", 3},
      {"CR LF lines", "ab\r\ncd\r\n!x\r\n", 8},
      {"a stray CR ends the run at its line", "ab\r\ncd\rx\r\nef\n", 4},
      {"CR right after an LF", "ab\n\r!x\n", 3},
      {"CR CR LF", "ab\n\r\r\n", 3},
      {"a CR last: its LF is not held yet", "ab\ncd\r", 3},
      {"a line of a whole piece", piece_line + "\n" + "z\n", PIECE_MAX + 2},
      {"one byte longer", "z\n" + piece_line + "p\n" + lines, 2},
      {"a whole piece with CR LF still ends the run",
       "z\n" + piece_line + "\r\n", 2},
      {"a long line without LF", "z\n" + std::string(3000, 'q'), 2},
      {"NUL bytes are text", std::string("a\0b\n\0\n!", 7), 6},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ScanPlain(c.text), c.run);
    EXPECT_EQ(Scan(c.text), c.run);
    EXPECT_EQ(Copy(c.text).first, c.run);
    // Far from the start, where the fast loop meets it in full rounds.
    const std::string before = lines + lines + lines + line + "\n" + lines;
    EXPECT_EQ(Scan(before + c.text), before.size() + c.run);
    EXPECT_EQ(ScanPlain(before + c.text), before.size() + c.run);
    EXPECT_EQ(Copy(before + c.text),
              std::make_pair(before.size() + c.run,
                             PutPlain((before + c.text).substr(0, before.size() + c.run))));
  }
}

TEST(ScanTest, OtherDirectiveCharacters) {
  for (char prefix : {'#', '\0', '\n', '\r', '\xff'}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(prefix)));
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
    const size_t at = text.size();
    text += std::string(1, prefix) + "x\n" + text;
    const size_t want = prefix == '\r' || prefix == '\n' ? ScanPlain(text, prefix) : at;
    EXPECT_EQ(ScanPlain(text, prefix), want);
    EXPECT_EQ(Scan(text, prefix), want);
  }
}

TEST(ScanTest, PutWritesEachLfAsCrLf) {
  EXPECT_EQ(PutPlain(""), "");
  EXPECT_EQ(PutPlain("a\nb\r\n\n"), "a\r\nb\r\n\r\n");
  const std::string lf_text = std::string(100, 'a') + "\n\n" + std::string(33, 'b') + "\n";
  const std::string crlf_text = std::string(100, 'a') + "\r\n\r\n" + std::string(33, 'b') + "\r\n";
  EXPECT_EQ(Put(lf_text), support::AsWritten(lf_text));
  EXPECT_EQ(Put(crlf_text), crlf_text);
  // Sixteen LFs in a row fill a whole round with them.
  const std::string lfs = std::string(50, '\n') + "x\n";
  EXPECT_EQ(Put(lfs), support::AsWritten(lfs));
}

// Random text made of the bytes that matter, in lines of every length
// around the piece size: the fast versions answer as the plain ones, at
// every start and length, at every step width the processor has.
TEST(ScanTest, FastAgreesWithPlain) {
  for (unsigned width : {32u, 16u, 1u}) {
    const unsigned used = scan_use_width(width);
    SCOPED_TRACE("steps of " + std::to_string(used));
    FastAgreesWithPlainAtOneWidth();
  }
  scan_use_width(32);
}

void FastAgreesWithPlainAtOneWidth() {
  std::mt19937 rng(1983);
  const char alphabet[] = {'a', 'b', '!', '\n', '\n', '\r', '\0', '#', ' '};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const size_t size = rng() % 5000;
    // Every third text is mostly plain lines, as templates are.
    const unsigned odd_bytes = round % 3 == 0 ? 1 : 7;
    while (text.size() < size) {
      const unsigned kind = rng() % 10;
      if (kind < odd_bytes) {
        text += alphabet[rng() % sizeof alphabet];
      } else if (kind < 9) {
        text += std::string(rng() % 140, 'x') + (rng() % 2 ? "\n" : "\r\n");
      } else {
        text += std::string(PIECE_MAX - 3 + rng() % 6, 'y') +
                (rng() % 2 ? "\n" : "\r\n");
      }
    }
    for (char prefix : {'!', '#', '\0'}) {
      for (size_t from = 0; from < text.size() && from < 40; from += 1 + rng() % 7) {
        const std::string part = text.substr(from, rng() % (text.size() - from + 1));
        const size_t run = ScanPlain(part, prefix);
        ASSERT_EQ(Scan(part, prefix), run) << "round " << round;
        ASSERT_EQ(Put(part.substr(0, run)), PutPlain(part.substr(0, run)));
        ASSERT_EQ(Copy(part, prefix),
                  std::make_pair(run, PutPlain(part.substr(0, run))));
        // The run is whole lines, and written as their pieces are.
        const std::vector<std::string> pieces =
            support::ReferencePieces(part.substr(0, run));
        std::string kept;
        for (const std::string& p : pieces) {
          ASSERT_NE(p[0], prefix);
          ASSERT_EQ(p.back(), '\n');
          kept += p;
        }
        ASSERT_EQ(PutPlain(part.substr(0, run)), support::AsWritten(kept));
      }
    }
  }
}

// -- The whole loop: filter_runs against filter_text --------------------

struct LoopResult {
  std::string written;
  int status;
  bool read_error;
  bool operator==(const LoopResult& o) const {
    return written == o.written && status == o.status &&
           read_error == o.read_error;
  }
};

// Runs `loop(in, out)` on `input` read `read` bytes at a time, with the
// given storage sizes, the output failing from byte `fail_write_at` on
// when that is not negative.
template <typename Loop>
LoopResult Feed(Loop loop, const std::string& input, size_t read,
                size_t in_size, size_t out_size, long fail_write_at = -1) {
  support::FakeInput fake_in = support::MakeInput(input, {read});
  support::FakeOutput fake_out;
  fake_out.fail_at = fail_write_at;
  std::vector<unsigned char> in_storage(in_size), out_storage(out_size);
  text_in in;
  text_in_open(&in, support::FakeRead, support::FakeWhy, &fake_in,
               in_storage.data(), in_storage.size());
  text_out out;
  text_out_open(&out, support::FakeWrite, support::FakeWhy, &fake_out, 1,
                out_storage.data(), out_storage.size());
  const int status = loop(&in, &out);
  return LoopResult{fake_out.written[1], status, in.error != nullptr};
}

// Runs `input` through one of the loops with the tool's conventions and
// the name ON defined.
template <typename Loop>
LoopResult RunLoop(Loop loop, const std::string& input, size_t read,
                   size_t in_size, size_t out_size, long fail_write_at = -1) {
  cond_names_clear();
  cond_define("ON");
  cond_state state;
  cond_init_tool(&state);
  return Feed([&](text_in* in, text_out* out) { return loop(in, out, &state); },
              input, read, in_size, out_size, fail_write_at);
}

int Plain(text_in* in, text_out* out, cond_state* state) {
  return filter_text(in, out, state, ignore_pieces());
}

// Inputs for the loops: a directive right where a long line is cut, lines
// that fill the storage's blocks so that directive characters and CR LF
// pairs fall on read boundaries, stray CRs, NULs and Ctrl-Z.
std::vector<std::string> LoopInputs() {
  const std::string piece_line(PIECE_MAX, 'p');
  std::string block;
  for (int i = 0; i < 60; ++i) block += std::string(i % 37, 'a' + i % 26) + "\n";
  const std::string inputs[] = {
      "",
      "a\nb\n!ifdef ON\nc\n!else\nd\n!endif\ne",
      "!ifndef ON\n" + block + "!endif\n" + block,
      piece_line + "!iftrue\nkept\n" + piece_line + "!endif\n",
      piece_line + "\n!iffalse\n" + piece_line + "!endif\n" + "x\n",
      "a\r\nb\r\n!ifdef ON\r\nc\rd\r\n!endif\r\ne\r\n\r",
      "a\n\r!iffalse\nb\n!endif\nc\n",
      std::string("a\0b\n!ifdef\0ON\nc\n\0!endif\n", 24),
      block + "!iffalse\n" + block + "\x1a" "!endif\n" + block,
      "#comment\n\n!include x\n!endif\n!ifdef OFF\n#c\n\n!elifdef ON\n#k\n\n",
  };
  std::vector<std::string> all(std::begin(inputs), std::end(inputs));
  std::string big;
  for (int i = 0; i < 40; ++i) {
    big += block;
    big += i % 3 ? "!ifdef ON\n" : "!ifndef ON\r\n";
    big += block + std::string(i * 31, 'l') + "\n!endif\n";
  }
  all.push_back(big);
  std::string crlf;
  for (char c : big) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  all.push_back(crlf);
  return all;
}

TEST(FilterRunsTest, SameOutputAsThePlainLoop) {
  const std::vector<std::string> all = LoopInputs();
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t read : {size_t{1}, size_t{1022}, size_t{1023}, size_t{4096}}) {
      for (size_t in_size : {TEXT_IN_MIN_STORAGE, size_t{3000}, size_t{66 * 1024}}) {
        for (size_t out_size : {size_t{2}, size_t{61}, size_t{4096}, size_t{128 * 1024}}) {
          SCOPED_TRACE("input " + std::to_string(i) + ", reads of " +
                       std::to_string(read) + ", storage " +
                       std::to_string(in_size) + " / " + std::to_string(out_size));
          const LoopResult want = RunLoop(Plain, all[i], read, in_size, out_size);
          EXPECT_TRUE(RunLoop(filter_runs, all[i], read, in_size, out_size) == want);
        }
      }
    }
  }
}

TEST(FilterRunsTest, WriteFailureIsTold) {
  std::string input;
  for (int i = 0; i < 3000; ++i) input += "line " + std::to_string(i) + "\n";
  for (long fail_at : {0L, 1L, 4095L, 20000L}) {
    SCOPED_TRACE(fail_at);
    const LoopResult got = RunLoop(filter_runs, input, 4096, 66 * 1024, 4096, fail_at);
    EXPECT_EQ(got.status, -1);
    EXPECT_EQ(support::AsWritten(input).compare(0, got.written.size(), got.written), 0);
  }
}

// -- Several states at once: each as it goes alone ----------------------

// What one state's watcher saw, byte by byte: the bytes (a CR LF line end
// of a run as the lone LF a piece shows) and beside each its fate, 'W'
// written, 'D' dropped or 'C' consumed, so that a run and the same lines
// decided one by one read alike.
struct Seen {
  bool take_runs = true;
  std::string bytes, fates;
  size_t pieces = 0;
  void operator()(const char* piece, size_t length, cond_outcome o) {
    bytes.append(piece, length);
    fates.append(length, (o & COND_CONSUMED) ? 'C' : (o & COND_WRITTEN) ? 'W' : 'D');
    ++pieces;
  }
  bool runs() const { return take_runs; }
  void run(const unsigned char* text, size_t n, int written) {
    for (size_t i = 0; i < n; ++i) {
      if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') continue;
      bytes += static_cast<char>(text[i]);
      fates += written ? 'W' : 'D';
    }
  }
};

// How one state is set up: the names defined for it, which lines of a live
// region it keeps, and whether its watcher lets the loop take runs.
struct StateSetup {
  std::vector<const char*> names;
  unsigned char keep;
  bool runs;
};

struct NameTable {
  unsigned char entries[COND_MAX_NAMES][COND_ENTRY_SIZE];
};

NameTable TableOf(const StateSetup& setup) {
  cond_names_clear();
  for (const char* name : setup.names) cond_define(name);
  NameTable table;
  memcpy(table.entries, cond_names, sizeof table.entries);
  return table;
}

cond_state StateOf(const StateSetup& setup) {
  cond_state state;
  cond_init_tool(&state);
  state.keep = setup.keep;
  return state;
}

// Several states, each with its own name table put in place before its turn.
struct Several {
  std::vector<cond_state>* states;
  std::vector<Seen>* seen;
  std::vector<NameTable>* tables;
  std::vector<int>* plains;
  size_t* pieces;
  size_t count() const { return states->size(); }
  cond_state* state(size_t b) const { return &(*states)[b]; }
  Seen& watch(size_t b) const { return (*seen)[b]; }
  int& plain(size_t b) const { return (*plains)[b]; }
  void turn(size_t b, const char*, size_t) const {
    memcpy(cond_names, (*tables)[b].entries, sizeof cond_names);
  }
  void decided(const char*, size_t) const { ++*pieces; }
};

// Each state of several advanced together is told what it is told alone,
// and the output is the first state's: whichever state stops the loop
// taking runs (lines it decides one by one, a watcher that wants every
// piece), and whatever names are in place for the others.
TEST(FilterRunsTest, SeveralStatesEachAsAlone) {
  const unsigned char all = COND_KEEP_BLANK | COND_KEEP_COMMENT;
  const std::vector<StateSetup> setups = {
      {{"ON"}, all, true},
      {{}, all, true},
      {{"OFF", "ON"}, COND_KEEP_COMMENT, true},
      {{"ON"}, all, false},
  };
  const std::vector<std::string> inputs = LoopInputs();
  for (size_t i = 0; i < inputs.size(); ++i) {
    for (size_t read : {size_t{1}, size_t{1023}, size_t{4096}}) {
      for (size_t in_size : {TEXT_IN_MIN_STORAGE, size_t{66 * 1024}}) {
        for (size_t out_size : {size_t{61}, size_t{128 * 1024}}) {
          SCOPED_TRACE("input " + std::to_string(i) + ", reads of " +
                       std::to_string(read) + ", storage " +
                       std::to_string(in_size) + " / " + std::to_string(out_size));
          std::vector<Seen> alone(setups.size());
          std::vector<LoopResult> alone_out;
          for (size_t b = 0; b < setups.size(); ++b) {
            alone[b].take_runs = setups[b].runs;
            TableOf(setups[b]);  // puts its names in place
            cond_state state = StateOf(setups[b]);
            alone_out.push_back(Feed(
                [&](text_in* in, text_out* out) {
                  return filter_runs_watched(in, out, &state, alone[b]);
                },
                inputs[i], read, in_size, out_size));
          }
          // Runs are taken where all of a group take them: never in the
          // last group.  Each setup comes first in one group.
          const std::vector<std::vector<size_t>> groups = {
              {0, 1}, {1, 0}, {2, 0, 1}, {3, 0, 1, 2}};
          for (const std::vector<size_t>& order : groups) {
            const size_t first = order[0];
            SCOPED_TRACE("first state " + std::to_string(first));
            std::vector<cond_state> states;
            std::vector<Seen> seen(order.size());
            std::vector<NameTable> tables;
            std::vector<int> plain(order.size());
            size_t decided = 0;
            for (size_t k = 0; k < order.size(); ++k) {
              states.push_back(StateOf(setups[order[k]]));
              tables.push_back(TableOf(setups[order[k]]));
              seen[k].take_runs = setups[order[k]].runs;
            }
            const LoopResult got = Feed(
                [&](text_in* in, text_out* out) {
                  return filter_runs_each(
                      in, out, Several{&states, &seen, &tables, &plain, &decided});
                },
                inputs[i], read, in_size, out_size);
            EXPECT_TRUE(got == alone_out[first]);
            for (size_t k = 0; k < order.size(); ++k) {
              SCOPED_TRACE("state " + std::to_string(order[k]));
              EXPECT_EQ(seen[k].bytes, alone[order[k]].bytes);
              EXPECT_EQ(seen[k].fates, alone[order[k]].fates);
              EXPECT_EQ(seen[k].pieces, decided);
            }
          }
        }
      }
    }
  }
}

}  // namespace
