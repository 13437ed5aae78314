#include "merge/merge.h"

#include <string.h>

#include <algorithm>
#include <unordered_map>

#include "cond/cond.h"
#include "cond/reader.h"
#include "merge/align.h"
#include "merge/choose.h"
#include "platform/platform.h"
#include "text/filter_runs.h"
#include "text/stream.h"

namespace merge {

namespace {

const char kCtrlZ = 0x1A;

// Block storage for reading a makefile or a template from memory through
// the text streams: as much as the stream needs and a little more.
const size_t kStreamStorage = 16 * 1024;

bool Has(Set set, size_t i) { return (set >> i) & 1; }
Set Bit(size_t i) { return Set{1} << i; }
Set Below(size_t n) { return n >= 64 ? ~Set{0} : Bit(n) - 1; }

// The text streams over bytes in memory.
struct MemoryIn {
  const std::string* bytes;
  size_t pos;
};
long ReadMemory(void* ctx, unsigned char* buf, size_t size) {
  MemoryIn* m = static_cast<MemoryIn*>(ctx);
  const size_t n = std::min(size, m->bytes->size() - m->pos);
  memcpy(buf, m->bytes->data() + m->pos, n);
  m->pos += n;
  return static_cast<long>(n);
}
int WriteMemory(void* ctx, int, const void* buf, size_t size) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(buf), size);
  return 0;
}
const char* NoError(void*) { return "no error"; }

// One makefile read as qondel reads it: in units, each a line with the
// lines that a '\' at its end carries on to.  A unit is never split and
// nothing is put inside it.
struct Lines {
  std::vector<std::string> units;
  std::vector<unsigned long> first_line;  // of each unit
  std::vector<bool> always;  // holds a directive qondel writes in every build
  // The last unit has no line end, or ends in '\': nothing may follow it
  // but what follows it in the makefile.
  bool unterminated = false;
  std::vector<Problem> problems;
};

Lines ReadLines(const std::string& file, const std::string& bytes) {
  Lines l;
  // qondel drops every CR; one right before an LF is a line end, any other
  // one is lost, which no template can make.
  unsigned long line = 1;
  for (size_t i = 0; i < bytes.size() && bytes[i] != kCtrlZ; ++i) {
    if (bytes[i] == '\n') ++line;
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
      l.problems.push_back(Problem{file, line, "a CR inside a line (qondel drops it)"});
  }
  // The pieces as qondel's stream delivers them, and what the filter's
  // reader makes of each.
  MemoryIn m{&bytes, 0};
  std::vector<unsigned char> storage(kStreamStorage);
  text_in in;
  text_in_open(&in, ReadMemory, NoError, &m, storage.data(), storage.size());
  const char* piece;
  size_t n;
  std::string unit, text;  // the unit so far, the line so far
  bool always = false;
  line = 1;
  unsigned long unit_line = 1;
  while ((n = text_in_next(&in, &piece)) != 0) {
    const int keyword = cond_read_keyword(piece, COND_TOOL_PREFIX).keyword;
    if (keyword == COND_KW_UNKNOWN && text.empty()) {
      always = true;
    } else if (keyword == COND_KW_UNKNOWN) {
      l.problems.push_back(Problem{
          file, line,
          "past byte 1022 the line goes on with what qondel reads as a directive"});
    } else if (keyword != COND_KW_TEXT) {
      l.problems.push_back(Problem{file, line, "qondel reads this line as its own directive"});
    }
    text.append(piece, n);
    if (piece[n - 1] != '\n') continue;
    unit += text;
    const bool carried = text.size() >= 2 && text[text.size() - 2] == '\\';
    text.clear();
    ++line;
    if (carried) continue;
    l.units.push_back(unit);
    l.first_line.push_back(unit_line);
    l.always.push_back(always);
    unit.clear();
    always = false;
    unit_line = line;
  }
  unit += text;
  l.unterminated = !unit.empty();
  if (!unit.empty()) {
    l.units.push_back(unit);
    l.first_line.push_back(unit_line);
    l.always.push_back(always);
  }
  return l;
}

// The builds' names and environments, given to the filter one build at a
// time: the judge of conditions and the proof.
class Builds : public Judge {
 public:
  explicit Builds(const std::vector<Pair>& pairs) : pairs_(pairs) {
    for (const Pair& p : pairs)
      for (const check_setting& s : p.build.env)
        if (std::find(variables_.begin(), variables_.end(), s.name) == variables_.end())
          variables_.push_back(s.name);
    tables_.resize(pairs.size());
    for (size_t b = 0; b < pairs.size(); ++b) {
      for (const std::string& v : variables_) {
        const char* value = nullptr;
        for (const check_setting& s : pairs[b].build.env)
          if (s.name == v) value = s.unset ? nullptr : s.value.c_str();
        tables_[b].push_back(plat_env_entry{v.c_str(), value});
      }
    }
  }
  ~Builds() override {
    plat_env_overlay(nullptr, 0);
    check_build_leave(&saved_);
    cond_names_clear();
  }

  /// Gives the filter build `b`'s names and environment.
  void Enter(size_t b) {
    if (b == current_) return;
    current_ = b;
    cond_names_clear();
    for (const std::string& n : pairs_[b].build.names) cond_define(n.c_str());
    if (tables_[b].empty() ||
        plat_env_overlay(tables_[b].data(), tables_[b].size()) == 0)
      return;
    // Where the environment cannot be answered from a table, it is set.
    check_build_leave(&saved_);
    check_build_enter(pairs_[b].build, &saved_);
  }

  bool Holds(size_t b, const std::string& condition) override {
    Enter(b);
    return cond_condition_holds(condition.c_str(), COND_TOOL_COMMENT) == 1;
  }

  /// What tells the builds apart: the names qondel's table keeps of each,
  /// and the variables every build sets or removes.
  void Facts(std::vector<BuildFacts>* facts, std::vector<std::string>* decisive) {
    for (const std::string& v : variables_) {
      bool everywhere = true;
      for (const Pair& p : pairs_) {
        bool stated = false;
        for (const check_setting& s : p.build.env) stated = stated || s.name == v;
        everywhere = everywhere && stated;
      }
      if (everywhere) decisive->push_back(v);
    }
    facts->resize(pairs_.size());
    for (size_t b = 0; b < pairs_.size(); ++b) {
      Enter(b);
      BuildFacts& f = (*facts)[b];
      for (int i = 0; i < COND_MAX_NAMES && cond_names[i][0] != 0; ++i)
        f.names.emplace_back(reinterpret_cast<const char*>(cond_names[i] + 1),
                             cond_names[i][0]);
      for (const std::string& v : *decisive) {
        size_t k = std::find(variables_.begin(), variables_.end(), v) - variables_.begin();
        const char* value = tables_[b][k].value;
        f.values.emplace_back(value != nullptr, value != nullptr ? value : "");
      }
    }
  }

 private:
  const std::vector<Pair>& pairs_;
  std::vector<std::string> variables_;
  std::vector<std::vector<plat_env_entry>> tables_;
  std::vector<check_saved_env> saved_;
  size_t current_ = static_cast<size_t>(-1);
};

size_t Words(const std::string& condition) {
  return static_cast<size_t>(std::count(condition.begin(), condition.end(), ' ')) + 1;
}

// Writes the template from the merged sequence.
class Writer {
 public:
  Writer(const std::vector<std::string>& texts, const std::vector<Set>& builds_of,
         size_t builds, Chooser* chooser, Judge* judge)
      : texts_(texts), builds_of_(builds_of), all_(Below(builds)),
        chooser_(chooser), judge_(judge) {}

  bool Write(const std::vector<Merged>& merged, std::string* out) {
    const Set everyone = Below(builds_of_.size());
    for (size_t i = 0; i < merged.size();) {
      if (merged[i].files == everyone) {
        *out += texts_[merged[i++].id];
        continue;
      }
      size_t j = i;
      while (j < merged.size() && merged[j].files != everyone) ++j;
      if (!Segment(merged, i, j, out)) return false;
      i = j;
    }
    return true;
  }

 private:
  struct Run {
    Set builds;
    std::string text;
  };

  Set BuildsOf(Set files) const {
    Set s = 0;
    for (size_t f = 0; f < builds_of_.size(); ++f)
      if (Has(files, f)) s |= builds_of_[f];
    return s;
  }

  // Lines that not every makefile has, between two that every one has:
  // runs of lines the same makefiles have, and of those, each stretch of
  // runs that no makefile has two of in one chain of alternatives.
  bool Segment(const std::vector<Merged>& merged, size_t i, size_t j, std::string* out) {
    std::vector<Run> runs;
    for (size_t k = i; k < j; ++k) {
      if (runs.empty() || runs.back().builds != BuildsOf(merged[k].files))
        runs.push_back(Run{BuildsOf(merged[k].files), std::string()});
      runs.back().text += texts_[merged[k].id];
    }
    std::string by_runs;
    std::vector<Run> group;
    Set taken = 0;
    for (const Run& r : runs) {
      if ((r.builds & taken) != 0) {
        if (!Chain(group, &by_runs)) return false;
        group.clear();
        taken = 0;
      }
      group.push_back(r);
      taken |= r.builds;
    }
    if (!Chain(group, &by_runs)) return false;
    // Or each makefile's whole stretch as one alternative: what a person
    // writes when the stretches differ all through.  The shorter is kept,
    // this one when they are as long.
    std::vector<Run> whole;
    for (size_t f = 0; f < builds_of_.size(); ++f) {
      std::string text;
      for (size_t k = i; k < j; ++k)
        if (Has(merged[k].files, f)) text += texts_[merged[k].id];
      if (text.empty()) continue;
      size_t w = 0;
      while (w < whole.size() && whole[w].text != text) ++w;
      if (w == whole.size()) whole.push_back(Run{0, text});
      whole[w].builds |= builds_of_[f];
    }
    std::string by_files;
    if (Chain(whole, &by_files) && Lines(by_files) <= Lines(by_runs)) {
      *out += by_files;
    } else {
      *out += by_runs;
    }
    return true;
  }

  static size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  // Alternatives in one chain, the cheapest condition first, "else" for
  // the last when it takes every build left.
  bool Chain(std::vector<Run> pending, std::string* out) {
    Set left = all_;
    bool first = true;
    while (!pending.empty()) {
      if (!first && pending.size() == 1 && (left & ~pending[0].builds) == 0) {
        *out += "!else\n" + pending[0].text;
        pending.clear();
        break;
      }
      size_t best = pending.size();
      std::string best_text;
      for (size_t p = 0; p < pending.size(); ++p) {
        const std::string c = chooser_->Condition(pending[p].builds, left & ~pending[p].builds);
        if (c.empty()) continue;
        // The fewest words; of as many, the first in the makefiles' order.
        if (best == pending.size() || Words(c) < Words(best_text)) {
          best = p;
          best_text = c;
        }
      }
      if (best == pending.size()) break;
      *out += (first ? "!if" : "!elif") + best_text + "\n" + pending[best].text;
      left &= ~pending[best].builds;
      pending.erase(pending.begin() + static_cast<long>(best));
      first = false;
    }
    if (!first) *out += "!endif\n";
    for (const Run& r : pending)
      if (!Nested(r, out)) return false;
    return true;
  }

  // A run no one condition selects: blocks inside blocks, each build of
  // it by itself if need be.
  bool Nested(const Run& r, std::string* out) {
    const std::string whole = chooser_->Condition(r.builds, all_ & ~r.builds);
    if (!whole.empty()) {
      *out += "!if" + whole + "\n" + r.text + "!endif\n";
      return true;
    }
    Set left = r.builds;
    while (left != 0) {
      // A build of the run, and those of it no condition tells from it.
      const size_t b = static_cast<size_t>(__builtin_ctzll(left));
      Set alike = Bit(b);
      for (size_t c = b + 1; c < 64; ++c)
        if (Has(left, c) && chooser_->Condition(Bit(b), Bit(c)).empty()) alike |= Bit(c);
      left &= ~alike;
      std::vector<std::string> tests;
      Set others = all_ & ~alike;
      while (others != 0) {
        std::string c = chooser_->Condition(alike, others);
        if (!c.empty()) {
          tests.push_back(c);
          break;
        }
        const Set one = others & (~others + 1);
        c = chooser_->Condition(alike, one);
        if (c.empty()) return false;
        tests.push_back(c);
        // Only the builds this test lets in read the next one.
        for (size_t o = 0; o < 64; ++o)
          if (Has(others, o) && !judge_->Holds(o, c + "\n")) others &= ~Bit(o);
      }
      for (const std::string& t : tests) *out += "!if" + t + "\n";
      *out += r.text;
      for (size_t t = 0; t < tests.size(); ++t) *out += "!endif\n";
    }
    return true;
  }

  const std::vector<std::string>& texts_;
  const std::vector<Set>& builds_of_;  // builds of each makefile
  Set all_;
  Chooser* chooser_;
  Judge* judge_;
};

// The first line where two texts differ, counted in `expected`.
unsigned long FirstDifference(const std::string& expected, const std::string& made) {
  size_t i = 0;
  while (i < expected.size() && i < made.size() && expected[i] == made[i]) ++i;
  return static_cast<unsigned long>(std::count(expected.begin(), expected.begin() + static_cast<long>(i), '\n')) + 1;
}

}  // namespace

std::string written_form(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  for (size_t i = 0; i < bytes.size() && bytes[i] != kCtrlZ; ++i) {
    if (bytes[i] == '\r') continue;
    if (bytes[i] == '\n') out += '\r';
    out += bytes[i];
  }
  return out;
}

Result merge_pairs(const std::vector<Pair>& pairs, const Options& options) {
  Result r;
  const size_t nb = pairs.size();
  if (nb > kMaxBuilds) {
    r.problems.push_back(Problem{pairs[kMaxBuilds].file, 0, "more than 64 builds"});
    return r;
  }
  // The makefiles as qondel reads them; equal ones are one makefile.
  std::vector<std::string> forms(nb);
  std::vector<size_t> file_of(nb);
  std::vector<size_t> first_pair;  // of each distinct makefile
  std::vector<Set> builds_of;
  std::vector<Lines> lines;
  for (size_t b = 0; b < nb; ++b) {
    forms[b] = written_form(pairs[b].bytes);
    size_t f = 0;
    while (f < first_pair.size() && forms[first_pair[f]] != forms[b]) ++f;
    if (f == first_pair.size()) {
      first_pair.push_back(b);
      builds_of.push_back(0);
      lines.push_back(ReadLines(pairs[b].file, pairs[b].bytes));
      for (const Problem& p : lines.back().problems) r.problems.push_back(p);
    } else if (pairs[b].bytes != pairs[first_pair[f]].bytes) {
      // Its own CRs may be misplaced where the other's are not.
      const Lines own = ReadLines(pairs[b].file, pairs[b].bytes);
      for (const Problem& p : own.problems) r.problems.push_back(p);
    }
    file_of[b] = f;
    builds_of[f] |= Bit(b);
  }
  for (size_t b = 0; b < nb; ++b)
    for (size_t c = 0; c < b; ++c)
      if (pairs[b].build.spec == pairs[c].build.spec && file_of[b] != file_of[c])
        r.problems.push_back(Problem{
            pairs[b].file, 0,
            "the build '" + pairs[b].build.spec + "' is given twice, with " +
                pairs[c].file + " and " + pairs[b].file + ", which differ"});
  const size_t nf = first_pair.size();

  // A last line with no line end: nothing may follow it in the template.
  bool any_open = false, same_end = true;
  for (size_t f = 0; f < nf; ++f) any_open = any_open || lines[f].unterminated;
  for (size_t f = 0; f < nf && any_open; ++f)
    same_end = same_end && lines[f].unterminated &&
               lines[f].units.back() == lines[0].units.back();
  if (!same_end) {
    for (size_t f = 0; f < nf; ++f)
      if (lines[f].unterminated)
        r.problems.push_back(Problem{
            pairs[first_pair[f]].file, lines[f].first_line.back(),
            "the last line has no line end or ends in '\\', and not every makefile ends with it"});
    // Where the ends differ, so may a directive on the last line.
    return r;
  }

  // Every line gets a number; the lines qondel writes in every build (and
  // a last line with no line end) are where each makefile must agree.
  std::unordered_map<std::string, LineId> numbers;
  std::vector<std::string> texts;
  std::vector<std::vector<LineId>> ids(nf);
  std::vector<std::vector<size_t>> anchors(nf);
  for (size_t f = 0; f < nf; ++f) {
    for (size_t u = 0; u < lines[f].units.size(); ++u) {
      auto it = numbers.emplace(lines[f].units[u], static_cast<LineId>(texts.size()));
      if (it.second) texts.push_back(lines[f].units[u]);
      ids[f].push_back(it.first->second);
      if (lines[f].always[u] || (same_end && lines[f].unterminated && u + 1 == lines[f].units.size()))
        anchors[f].push_back(u);
    }
  }
  for (size_t f = 1; f < nf; ++f) {
    size_t k = 0;
    const size_t n0 = anchors[0].size(), nf_ = anchors[f].size();
    while (k < n0 && k < nf_ && ids[0][anchors[0][k]] == ids[f][anchors[f][k]]) ++k;
    if (k == n0 && k == nf_) continue;
    const char kWhy[] =
        "qondel writes this directive in every build, and not every makefile has it here";
    if (k < nf_)
      r.problems.push_back(Problem{pairs[first_pair[f]].file, lines[f].first_line[anchors[f][k]], kWhy});
    if (k < n0)
      r.problems.push_back(Problem{pairs[first_pair[0]].file, lines[0].first_line[anchors[0][k]], kWhy});
  }
  if (!r.problems.empty()) return r;

  // What tells the builds apart; builds of different makefiles must differ.
  Builds judge(pairs);
  std::vector<BuildFacts> facts;
  std::vector<std::string> decisive;
  judge.Facts(&facts, &decisive);
  Chooser chooser(facts, decisive, &judge);
  for (size_t b = 0; b < nb; ++b) {
    for (size_t c = 0; c < b; ++c) {
      if (file_of[b] == file_of[c] || !chooser.Condition(Bit(c), Bit(b)).empty()) continue;
      std::string why = "qondel cannot tell the build '" + pairs[b].build.spec +
                        "' from '" + pairs[c].build.spec + "' (" + pairs[c].file + ")";
      bool cut = false;
      for (size_t x : {b, c}) {
        for (const std::string& n : pairs[x].build.names)
          cut = cut || n.size() > static_cast<size_t>(COND_NAME_LEN);
      }
      if (cut) why += ": qondel keeps 14 bytes of a name";
      if (pairs[b].build.names.size() > static_cast<size_t>(COND_MAX_NAMES) ||
          pairs[c].build.names.size() > static_cast<size_t>(COND_MAX_NAMES))
        why += std::string(cut ? " and" : ":") + " qondel keeps 10 names";
      r.problems.push_back(Problem{pairs[b].file, 0, why});
    }
  }
  if (!r.problems.empty()) return r;

  // Aligned between the lines every makefile has at the same place.
  std::vector<Merged> merged;
  std::vector<size_t> from(nf, 0);
  for (size_t k = 0; k <= anchors[0].size(); ++k) {
    std::vector<std::vector<LineId>> parts(nf);
    for (size_t f = 0; f < nf; ++f) {
      const size_t to = k < anchors[f].size() ? anchors[f][k] : ids[f].size();
      parts[f].assign(ids[f].begin() + static_cast<long>(from[f]), ids[f].begin() + static_cast<long>(to));
      from[f] = to + 1;
    }
    const std::vector<Merged> part = align_all(parts, static_cast<LineId>(texts.size()));
    merged.insert(merged.end(), part.begin(), part.end());
    if (k < anchors[0].size())
      merged.push_back(Merged{ids[0][anchors[0][k]], Below(nf)});
  }

  std::string templ;
  Writer writer(texts, builds_of, nb, &chooser, &judge);
  if (!writer.Write(merged, &templ)) {
    r.problems.push_back(Problem{pairs[0].file, 0, "no condition selects the builds of a block"});
    return r;
  }
  // A family kept with CR LF line ends gets a template with them too.
  bool crlf = true;
  for (const Pair& p : pairs) {
    const size_t end = std::min(p.bytes.find(kCtrlZ), p.bytes.size());
    const size_t lfs = static_cast<size_t>(std::count(p.bytes.begin(), p.bytes.begin() + static_cast<long>(end), '\n'));
    const std::string head = p.bytes.substr(0, end);
    size_t crlfs = 0;
    for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) ++crlfs;
    crlf = crlf && lfs != 0 && crlfs == lfs;
  }
  if (crlf) {
    std::string t;
    t.reserve(templ.size() + templ.size() / 16);
    for (char c : templ) {
      if (c == '\n') t += '\r';
      t += c;
    }
    templ.swap(t);
  }
  if (options.corrupt != nullptr) options.corrupt(&templ);

  // The proof: qondel's own loop, in every build.
  std::vector<unsigned char> in_storage(kStreamStorage), out_storage(kStreamStorage);
  for (size_t b = 0; b < nb; ++b) {
    judge.Enter(b);
    cond_state state;
    cond_init_tool(&state);
    MemoryIn m{&templ, 0};
    text_in in;
    text_in_open(&in, ReadMemory, NoError, &m, in_storage.data(), in_storage.size());
    std::string made;
    text_out out;
    text_out_open(&out, WriteMemory, NoError, &made, PLAT_STDOUT, out_storage.data(),
                  out_storage.size());
    filter_runs(&in, &out, &state);
    if (made != forms[b])
      r.problems.push_back(Problem{
          pairs[b].file, FirstDifference(forms[b], made),
          "the template does not make this line in the build '" + pairs[b].build.spec +
              "' (the merge is wrong: please report it)"});
  }
  if (!r.problems.empty()) return r;
  r.ok = true;
  r.template_lines = static_cast<size_t>(std::count(templ.begin(), templ.end(), '\n'));
  size_t distinct = 0;
  for (const std::string& t : texts)
    distinct += static_cast<size_t>(std::count(t.begin(), t.end(), '\n')) + (t.back() != '\n');
  r.distinct_lines = distinct;
  r.templ.swap(templ);
  return r;
}

int read_pair_list(const std::string& text, std::vector<Pair>* pairs,
                   unsigned long* line, std::string* error) {
  *line = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    ++*line;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::vector<check_build> one;
    unsigned long unused;
    const char* why = nullptr;
    std::string bad;
    if (check_builds_parse(text.substr(pos, end - pos), &one, &unused, &why, &bad) != 0) {
      *error = std::string(why) + ": " + bad;
      return -1;
    }
    pos = end + 1;
    if (one.empty()) continue;
    check_build& b = one[0];
    // The makefile is the last word, and a word naming no variable.
    const std::string& spec = b.spec;
    size_t last = 0;
    bool quoted = false;
    for (size_t i = 0; i < spec.size(); ++i) {
      if (spec[i] == '"') quoted = !quoted;
      if (!quoted && spec[i] == ' ') last = i + 1;
    }
    const std::string file_word = spec.substr(last);
    if (b.names.empty()) {
      *error = "the makefile must be the last word: " + file_word;
      return -1;
    }
    Pair p;
    p.file = b.names.back();
    // A SPEC read again without the makefile's word, as --build reads it.
    const std::string words = last == 0 ? std::string() : spec.substr(0, last - 1);
    const char* e = nullptr;
    if (check_build_parse(words.data(), words.size(), &p.build, &e, &bad) != 0 ||
        p.build.names.size() + 1 != b.names.size()) {
      *error = "the makefile must be the last word: " + file_word;
      return -1;
    }
    p.spec = words;
    pairs->push_back(p);
  }
  return 0;
}

}  // namespace merge
