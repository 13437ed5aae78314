// The reduction in two passes over a whole template, the plain version the
// tests and the fuzzer hold the stream against: one marks the top-level
// blocks that hold a quirk, a second writes the template with every block
// that the assumptions decide rewritten, and every marked block as it
// stands.  Beside it, the stream gathered into a string.
#include "reduce/reduce_reference.h"

#include <string.h>

#include "cond/reader.h"
#include "reduce/rewrite.h"
#include "text/stream.h"

namespace reduce {

namespace {

// One line of the input: its raw bytes, and the text the filter reads.
struct Line {
  size_t begin = 0;  ///< raw bytes [begin, end)
  size_t end = 0;
  std::string view;  ///< without CR, as the filter reads it
  bool long_line = false;  ///< read as several pieces
  /// One piece that does not begin with the prefix: a plain line, whose
  /// view is not made.
  bool plain = false;
};

// The lines before the first Ctrl-Z, one at a time.
class Lines {
 public:
  Lines(const char* input, size_t size) : in_(input), stop_(size) {
    const void* z = memchr(input, kCtrlZ, size);
    if (z != nullptr)
      stop_ = static_cast<size_t>(static_cast<const char*>(z) - input);
  }
  size_t stop() const { return stop_; }
  void Rewind() { pos_ = 0; }
  bool Next(Line* line) {
    if (pos_ >= stop_) return false;
    const void* lf = memchr(in_ + pos_, '\n', stop_ - pos_);
    const size_t end =
        lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) -
                                            in_) + 1
                      : stop_;
    line->begin = pos_;
    line->end = end;
    pos_ = end;
    // Most lines are plain text: told by their first byte that is no CR,
    // and short enough to be one piece even with their CRs.
    size_t first = line->begin;
    while (first < end && in_[first] == '\r') ++first;
    line->plain = (first == end || in_[first] != kPrefix) &&
                  end - line->begin <= PIECE_MAX;
    line->long_line = false;
    if (line->plain) {
      line->view.clear();
      return true;
    }
    line->view.assign(in_ + line->begin, end - line->begin);
    if (line->view.find('\r') != std::string::npos) {
      std::string v;
      for (char c : line->view)
        if (c != '\r') v += c;
      line->view.swap(v);
    }
    line->long_line = line->view.size() > PIECE_MAX;
    return true;
  }

 private:
  const char* in_;
  size_t stop_;
  size_t pos_ = 0;
};

// The pieces the filter reads of `view`.
std::vector<std::string> PiecesOf(const std::string& view) {
  std::vector<std::string> pieces;
  for (size_t at = 0; at < view.size(); at += PIECE_MAX)
    pieces.push_back(view.substr(at, PIECE_MAX));
  return pieces;
}

// Follows one line, each of its pieces, in `nesting`.
void Nest(Nesting* nesting, const Line& line) {
  if (line.plain) return;
  if (!line.long_line) {
    nesting->Piece(line.view.c_str(), false);
    return;
  }
  for (const std::string& piece : PiecesOf(line.view))
    nesting->Piece(piece.c_str(), true);
}

// The line end of the raw line `line` of `in`.
std::string EndingOf(const char* in, const Line& line) {
  const size_t n = line.end - line.begin;
  return LineEnd(n, n >= 2 ? in[line.end - 2] : '\0', n >= 1 ? in[line.end - 1] : '\0');
}

}  // namespace

void reduce_text(const char* input, size_t size, const Assumptions& a,
                 std::string* output, std::vector<Listed>* listing) {
  define_names(a);

  Lines lines(input, size);
  Line line;

  // Pass 1: which lines belong to a top-level block that holds a quirk.
  std::vector<char> frozen;
  {
    Nesting nesting;
    size_t group = 0;
    size_t count = 0;
    while (lines.Next(&line)) {
      if (nesting.depth == 0) {
        group = count;
        nesting.quirk = false;
      }
      Nest(&nesting, line);
      ++count;
      frozen.push_back(0);
      if (nesting.quirk && (nesting.depth == 0)) {
        for (size_t i = group; i < count; ++i) frozen[i] = 1;
      }
    }
    if (nesting.quirk)
      for (size_t i = group; i < count; ++i) frozen[i] = 1;
  }

  // Pass 2: the reduced text, each line through ReduceLine.
  output->clear();
  output->reserve(size);
  // Bytes copied as they stand gather into one run of the input, appended
  // when something else is written or the run breaks: most lines are plain
  // text copied between two directives.
  size_t run_begin = 0;
  size_t run_end = 0;
  const auto flush = [&] {
    output->append(input + run_begin, run_end - run_begin);
    run_begin = run_end;
  };
  const auto copy = [&](size_t begin, size_t end) {
    if (begin != run_end) {
      flush();
      run_begin = begin;
    }
    run_end = end;
  };
  const auto put = [&](const std::string& text) {
    flush();
    output->append(text);
  };
  std::vector<Frame> stack;
  lines.Rewind();
  for (size_t number = 0; lines.Next(&line); ++number) {
    const cond_directive d =
        line.long_line || line.plain
            ? cond_read_keyword("", kPrefix)
            : cond_read_keyword(line.view.c_str(), kPrefix);
    const bool tests = d.keyword == COND_KW_IF || d.keyword == COND_KW_ELIF;
    if (frozen[number]) {
      copy(line.begin, line.end);
      if (tests && listing != nullptr)
        listing->push_back(Listed{number + 1, WithEnding(line.view, ""),
                                  condition_truth(d.after, a), true});
      continue;
    }
    Truth truth = kOpen;
    if (tests) {
      truth = condition_truth(d.after, a);
      if (listing != nullptr)
        listing->push_back(
            Listed{number + 1, WithEnding(line.view, ""), truth, false});
    }
    // Only a directive's rewrite needs the raw line's end.
    const bool directive = d.keyword != COND_KW_TEXT;
    const Step step =
        ReduceLine(d, truth, line.view.c_str(), line.view.size(),
                   directive ? EndingOf(input, line) : std::string(), a, &stack);
    if (step.kind == Step::kCopy)
      copy(line.begin, line.end);
    else if (step.kind == Step::kPut)
      put(step.text);
  }
  copy(lines.stop(), size);
  flush();
}

namespace {

// Gathers what a Stream makes.
class Gather : public Observer {
 public:
  Gather(std::string* output, std::vector<Listed>* listing)
      : output_(output), listing_(listing) {}
  void Write(const char* bytes, size_t size) override {
    output_->append(bytes, size);
  }
  void List(const Listed& listed) override { listing_->push_back(listed); }
  bool Lists() const override { return listing_ != nullptr; }

 private:
  std::string* output_;
  std::vector<Listed>* listing_;
};

}  // namespace

void reduce_stream_text(const char* input, size_t size, const Assumptions& a,
                        std::string* output, std::vector<Listed>* listing,
                        size_t block, size_t hold_max, bool* changed,
                        std::string* error) {
  output->clear();
  Gather gather(output, listing);
  Stream stream(a, &gather, hold_max);
  for (size_t at = 0; at < size; at += block)
    stream.Feed(input + at, block < size - at ? block : size - at);
  stream.Finish();
  if (changed != nullptr) *changed = stream.changed();
  if (error != nullptr)
    *error = stream.error() != nullptr ? stream.error() : "";
}

}  // namespace reduce
