/*
 * Tests the reduction: a table of rewrite cases is run through the two-pass reduce_text, reduced a
 * second time to show nothing more changes, and streamed in several block sizes. Separate tests
 * cover the depth limit, the listing and which assumptions check_assumptions accepts. The golden
 * templates are reduced under random sound assumptions, and the model's makefiles for random
 * builds are compared between original and reduction. Stream is then held against reduce_text byte
 * for byte, listing entry by entry and in its changed status, over many block sizes and hold
 * limits, small holds pushing held blocks into temporary files.
 */
#include "reduce/reduce_reference.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/reduce_builds.h"

namespace {

using reduce::Assumptions;

// -D names `d` and -U names `u`; every other field keeps its default: nothing set or unset, no -k,
// no --constants.
Assumptions Given(std::vector<std::string> d, std::vector<std::string> u = {}) {
  Assumptions a;
  a.defined = d;
  a.undefined = u;
  return a;
}

// The two-pass reference reduction without a listing; it also sets qondel's name table to the -D
// names of `a`.
std::string Reduce(const std::string& text, const Assumptions& a) {
  std::string out;
  reduce::reduce_text(text, a, &out, nullptr);
  return out;
}

// One rewrite case; `expected` may be null, and then the input itself must come back.
struct RewriteCase {
  const char* what;
  const char* input;
  Assumptions a;
  const char* expected;
};

// A single -s assumption, VAR holding VALUE; the value may be empty.
Assumptions Set(const char* var, const char* value) {
  Assumptions a;
  a.set.emplace_back(var, value);
  return a;
}

// A single -u assumption.
Assumptions Unset(const char* var) {
  Assumptions a;
  a.unset.push_back(var);
  return a;
}

// Only --constants, so iftrue, iffalse and the like are decided.
Assumptions Constants() {
  Assumptions a;
  a.constants = true;
  return a;
}

// -D names with -k, so every name not among them is taken as given in no build.
Assumptions OnlyGiven(std::vector<std::string> d) {
  Assumptions a = Given(d);
  a.only_given = true;
  return a;
}

// What qondel-reduce makes of `text`, through the stream it runs, fed in
// blocks of `block` bytes; "" when the stream told a failure.
std::string Streamed(const std::string& text, const Assumptions& a,
                     size_t block) {
  std::string out;
  std::string error;
  reduce::reduce_stream_text(text.data(), text.size(), a, &out, nullptr, block,
                             reduce::kHoldMax, nullptr, &error);
  // A temporary file that could not be made or written fails the test here, even though the output
  // is still returned.
  EXPECT_EQ("", error);
  return out;
}

// Each case is checked three ways: the reference output, the reference applied again to that
// output, and the stream fed 1, 5, 1024 and whole-input-plus-one bytes at a time.
TEST(Reduce, Rewrites) {
  // Outlive the table, which holds their bytes by pointer.
  const std::string long_piece =
      "!ifdef A\n" + std::string(1022, 'x') + "!endif\n!endif\n";
  // Its first line is longer than one piece and begins with the prefix, so its own block stays as
  // it stands, while the next block, with A given, reduces to "a\n".
  const std::string long_directive =
      "!ifdef X" + std::string(1500, ' ') + "\n!endif\n!ifdef A\na\n!endif\n";
  const std::string long_directive_kept =
      "!ifdef X" + std::string(1500, ' ') + "\n!endif\na\n";
  // A directive line of exactly one piece, its LF the piece's last byte.
  const std::string one_piece =
      "!ifdef A" + std::string(PIECE_MAX - 9, ' ') + "\na\n!endif\n";
  // A null `expected` means the block is kept whole, so the output must equal the input.
  const RewriteCase cases[] = {
      {"a decided if keeps its branch's lines alone",
       "!ifdef A\na\n!else\nb\n!endif\n", Given({"A"}), "a\n"},
      {"a failing if leaves the else's lines", "!ifdef A\na\n!else\nb\n!endif\n",
       Given({}, {"A"}), "b\n"},
      {"an elif after removed branches becomes the matching if",
       "!ifdef A\na\n!elifndef B\nb\n!else\nc\n!endif\n", Given({}, {"A"}),
       "!ifndef B\nb\n!else\nc\n!endif\n"},
      {"an elif decided true after an open branch becomes else",
       "!ifdef A\na\n!elifdef B\nb\n!else\nc\n!endif\n", Given({"B"}),
       "!ifdef A\na\n!else\nb\n!endif\n"},
      {"branches after a true one go", "!ifdef A\na\n!elifdef B\nb\n!endif\n",
       Given({"A"}), "a\n"},
      {"a chain with nothing to choose goes with its endif",
       "x\n!ifdef A\na\n!elifdef B\nb\n!endif\ny\n", Given({}, {"A", "B"}),
       "x\ny\n"},
      {"nested blocks are reduced in the chosen branch",
       "!ifdef A\n!ifdef B\nab\n!else\na\n!endif\n!endif\n",
       Given({"A"}, {"B"}), "a\n"},
      {"a -U word leaves an open list",
       "!ifdef OLD NEW\nx\n!endif\n", Given({}, {"OLD"}),
       "!ifdef NEW\nx\n!endif\n"},
      {"a -U word at the end leaves with the blank before it",
       "!ifdef NEW OLD\nx\n!endif\n", Given({}, {"OLD"}),
       "!ifdef NEW\nx\n!endif\n"},
      {"a -U word stays where a name could run past it", "!ifdef NEW OLD#x\nx\n!endif\n",
       Given({}, {"OLD"}), "!ifdef NEW OLD#x\nx\n!endif\n"},
      {"a -D word decides the list", "!ifndef X A Y\nx\n!endif\n", Given({"A"}),
       ""},
      {"-k decides every list", "!ifdef X\nx\n!else\ny\n!endif\n",
       OnlyGiven({"A"}), "y\n"},
      {"a -s value decides its patterns",
       "!if$OS W* D?S\ndos\n!else\nother\n!endif\n", Set("OS", "DOS"),
       "dos\n"},
      {"-s VAR= sets it empty: set, and matched by no pattern but empty ones",
       "!if$V\nset\n!endif\n!if$V x*\nx\n!endif\n", Set("V", ""),
       "set\n"},
      {"an open branch between removed ones",
       "!ifdef A\na\n!elifdef B\nb\n!elifdef C\nc\n!elifdef D\nd\n!endif\n",
       Given({}, {"B", "D"}), "!ifdef A\na\n!elifdef C\nc\n!endif\n"},
      {"the else of a removed if's block goes with it",
       "!ifdef A\n!ifdef B\nb\n!else\nnb\n!endif\n!else\n!ifdef B\nx\n!endif\n!endif\n",
       Given({}, {"A"}), "!ifdef B\nx\n!endif\n"},
      {"-u makes every test of it fail", "!ifn$OS\nnone\n!endif\n",
       Unset("OS"), "none\n"},
      {"iftrue stays without --constants", "!iftrue\nx\n!endif\n", Assumptions(),
       "!iftrue\nx\n!endif\n"},
      {"iftrue goes with --constants", "!iftrue\nx\n!endif\n", Constants(),
       "x\n"},
      {"an empty list stays without --constants", "!ifdef\nx\n!endif\n",
       Given({}, {"A"}), "!ifdef\nx\n!endif\n"},
      {"unknown directives of removed branches stay",
       "!ifdef A\n!include a.mak\na\n!endif\n", Given({}, {"A"}),
       "!include a.mak\n"},
      {"CR LF line ends stay, also on a rewritten line",
       "!ifdef A\r\na\r\n!elifdef B\r\nb\r\n!endif\r\n", Given({}, {"A"}),
       "!ifdef B\r\nb\r\n!endif\r\n"},
      {"a Ctrl-Z and what follows stay",
       "!ifdef A\na\n!endif\n\x1a!ifdef A\n", Given({"A"}),
       "a\n\x1a!ifdef A\n"},
      {"a byte-order mark stays", "\xEF\xBB\xBF# x\n!ifdef A\na\n!endif\n",
       Given({"A"}), "\xEF\xBB\xBF# x\na\n"},
      {"a last line without LF", "!ifdef A\na\n!else\nb", Given({"A"}), "a\n"},
      {"a stray endif at level 0 stays", "!endif\n!ifdef A\na\n!endif\n!else\n",
       Given({"A"}), "!endif\na\n!else\n"},
      {"a block with an unknown condition word stays whole",
       "!ifdef A\n!if true\n!endif\na\n!endif\n!ifdef A\nb\n!endif\n",
       Given({"A"}), "!ifdef A\n!if true\n!endif\na\n!endif\nb\n"},
      {"a block with an el keyword neither else nor elif stays whole",
       "!ifdef A\na\n!elsif B\nb\n!endif\n", Given({"A"}),
       "!ifdef A\na\n!elsif B\nb\n!endif\n"},
      {"a list with a word longer than qondel compares stays",
       "!ifdef ABCDEFGHIJKLMNOP A\nx\n!endif\n", Given({"A"}),
       "!ifdef ABCDEFGHIJKLMNOP A\nx\n!endif\n"},
      {"a block with a long line that holds a directive piece stays",
       long_piece.c_str(),
       Given({"A"}), nullptr},
      {"a long directive line keeps its own block, not the next one",
       long_directive.c_str(), Given({"A"}),
       long_directive_kept.c_str()},
      {"a directive line of exactly one piece is decided", one_piece.c_str(),
       Given({"A"}), "a\n"},
  };
  // Any sound assumptions may be used here; each case brings its own.
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Reducing the expected text again must also give it back unchanged.
    const std::string expected = c.expected != nullptr ? c.expected : c.input;
    EXPECT_EQ(expected, Reduce(c.input, c.a));
    // Reducing the reduction changes nothing more.
    EXPECT_EQ(expected, Reduce(expected, c.a));
    // The same through the stream qondel-reduce runs, whole and in pieces
    // that end inside a line.
    for (size_t block : {size_t{1}, size_t{5}, size_t{1024}, strlen(c.input) + 1}) {
      // Names the block size in a failure, beside the case's name.
      SCOPED_TRACE("block " + std::to_string(block));
      EXPECT_EQ(expected, Streamed(c.input, c.a, block));
    }
  }
}

// A long line whose bytes hold no prefix is plain text, so its block is decided like any other: A
// given leaves only the line.
TEST(Reduce, LongPlainLinesAreOrdinary) {
  const std::string long_line(3000, 'x');
  EXPECT_EQ(long_line + "\n",
            Reduce("!ifdef A\n" + long_line + "\n!endif\n", Given({"A"})));
}

// COND_MAX_DEPTH + 1 open ifdefs reach the depth limit, which keeps the whole unfinished block as
// it stands; COND_MAX_DEPTH of them are all decided true, leaving "x\n".
TEST(Reduce, DepthLimitKeepsTheBlock) {
  std::string text;
  // `<=` gives COND_MAX_DEPTH + 1 directives, one past the deepest that is decided.
  for (int i = 0; i <= COND_MAX_DEPTH; ++i) text += "!ifdef A\n";
  text += "x\n";
  EXPECT_EQ(text, Reduce(text, Given({"A"})));
  // One below the limit: decided.
  std::string below;
  for (int i = 0; i < COND_MAX_DEPTH; ++i) below += "!ifdef A\n";
  EXPECT_EQ("x\n", Reduce(below + "x\n", Given({"A"})));
}

// Only if and elif lines are listed, so three of the six: ifdef A is false with A undefined,
// elifdef B true with B given, and iftrue open without --constants.
TEST(Reduce, Listing) {
  std::vector<reduce::Listed> listing;
  std::string out;
  reduce::reduce_text("!ifdef A\n!elifdef B\n!else\n!endif\n!iftrue\n!endif\n",
                      Given({"B"}, {"A"}), &out, &listing);
  ASSERT_EQ(3u, listing.size());
  EXPECT_EQ(1u, listing[0].line);
  // The listed text has no LF.
  EXPECT_EQ("!ifdef A", listing[0].text);
  EXPECT_EQ(reduce::kFalse, listing[0].truth);
  EXPECT_EQ(reduce::kTrue, listing[1].truth);
  EXPECT_EQ(reduce::kOpen, listing[2].truth);
}

// Cases sit on each side of every rule check_assumptions keeps: an empty -s value is allowed,
// while an empty name, '=' or a blank or tab in a name, a variable set twice or both set and
// unset, a name both -D and -U, 15 bytes against 14, and 11 -D names against 10 are refused.
TEST(Reduce, Assumptions) {
  Assumptions set_twice = Set("V", "x");
  set_twice.set.emplace_back("V", "y");
  Assumptions set_unset = Set("V", "x");
  set_unset.unset.push_back("V");
  const struct {
    Assumptions a;
    bool sound;
  } cases[] = {
      {Set("V", ""), true},
      {Set("", "x"), false},
      {Set("A=B", "x"), false},
      {Unset(""), false},
      {Unset("A=B"), false},
      {set_twice, false},
      {set_unset, false},
      {Given({"A"}, {"B"}), true},
      {Given({"A B"}), false},
      {Given({}, {"A\tB"}), false},
      {Given({""}), false},
      {Given({"ABCDEFGHIJKLMNO"}), false},
      {Given({"ABCDEFGHIJKLMN"}), true},
      {Given({"A"}, {"A"}), false},
      {Given({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}), true},
      {Given({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}), false},
  };
  for (const auto& c : cases) {
    // `what` carries the offending name, printed when a case fails.
    std::string what;
    EXPECT_EQ(c.sound, reduce::check_assumptions(c.a, &what) == nullptr) << what;
  }
}

// The golden templates, under random assumptions about what they test and
// in random builds that keep to them, held to the promise by the second
// statement of qondel's rules.
std::vector<std::string> GoldenTemplates() {
  std::vector<std::string> paths;
  // QONDEL_SOURCE_DIR is supplied by the build and roots every path below.
  const std::string root = QONDEL_SOURCE_DIR;
  for (const char* folder :
       {"/tests/cases", "/tests/check-cases", "/tests/reduce-cases"}) {
    DIR* dir = opendir((root + folder).c_str());
    // A folder that cannot be opened is skipped, not an error.
    if (dir == nullptr) continue;
    while (dirent* e = readdir(dir)) {
      // Skips "." and "..", and any hidden entry.
      if (e->d_name[0] == '.') continue;
      const std::string path = root + folder + "/" + e->d_name + "/input";
      // Only entries with an openable "input" file count; the fopen serves as an existence check.
      if (FILE* f = fopen(path.c_str(), "rb")) {
        fclose(f);
        paths.push_back(path);
      }
    }
    closedir(dir);
  }
  // Example templates are the ".tpl" files; the length test leaves out a name that is only ".tpl".
  DIR* dir = opendir((root + "/examples").c_str());
  // When opendir fails, dir is null and the loop never runs.
  while (dir != nullptr) {
    dirent* e = readdir(dir);
    if (e == nullptr) break;
    const std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tpl") == 0)
      paths.push_back(root + "/examples/" + name);
  }
  if (dir != nullptr) closedir(dir);
  return paths;
}

// Reads in binary mode, so CR bytes, Ctrl-Z and NUL bytes reach the reduction as they stand; false
// only when the file cannot be opened.
bool ReadFile(const std::string& path, std::string* text) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[4096];
  size_t n;
  text->clear();
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  fclose(f);
  return true;
}

TEST(Reduce, GoldenTemplatesMakeTheSameMakefiles) {
  // Fewer runs for the few very large templates (the nesting limit's).
  const size_t kLarge = 16 * 1024;
  int templates = 0;
  int reduced_some = 0;
  for (const std::string& path : GoldenTemplates()) {
    std::string text;
    if (!ReadFile(path, &text)) continue;
    ++templates;
    SCOPED_TRACE(path);
    // Seeded by the template's position, so every run draws the same assumptions and builds.
    support::Random random(templates);
    const support::Tested tested = support::WhatIsTested(text);
    // Templates over kLarge bytes get 2 assumption sets of 3 builds each instead of 48 of 32.
    const int assumptions = text.size() > kLarge ? 2 : 48;
    const int builds = text.size() > kLarge ? 3 : 32;
    for (int k = 0; k < assumptions; ++k) {
      const Assumptions a = support::RandomAssumptions(tested, &random);
      std::string what;
      // The reduction requires sound assumptions, so unsound draws are dropped, not counted.
      if (reduce::check_assumptions(a, &what) != nullptr) continue;
      const std::string reduced = Reduce(text, a);
      if (reduced != text) ++reduced_some;
      // The reduction is idempotent: reducing the result again changes nothing.
      ASSERT_EQ(reduced, Reduce(reduced, a));
      for (int b = 0; b < builds; ++b) {
        const support::Build build = support::RandomBuild(tested, a, &random);
        // Each build keeps to `a`, so the promise says the model must make the same makefile from
        // both texts.
        ASSERT_EQ(support::ModelMakes(text, build),
                  support::ModelMakes(reduced, build))
            << "reduced:\n" << reduced;
      }
    }
  }
  // Guards against a vacuous pass: the folders must yield more than 50 templates, and more
  // reductions must change their text than there are templates.
  EXPECT_GT(templates, 50);
  EXPECT_GT(reduced_some, templates);
}

// The one-pass reduction against the whole-text one: the same bytes, the
// same listing and the same status, fed in blocks of every awkward size,
// with what is held in memory or, past a small hold, in temporary files.
void ExpectStreamAgrees(const std::string& text, const Assumptions& a,
                        std::vector<size_t> holds = {reduce::kHoldMax, 0, 1,
                                                     64}) {
  // The reference's bytes and listing, made once and compared against every stream run.
  std::string whole;
  std::vector<reduce::Listed> whole_list;
  reduce::reduce_text(text, a, &whole, &whole_list);
  // The default holds include 0 and 1, which send almost everything held of a block to temporary
  // files, and 64, which sends only larger blocks.
  for (size_t hold_max : holds) {
    // Sizes from 1 byte upward split lines, CR LF pairs and pieces at many points; text.size() + 1
    // feeds everything in one call.
    for (size_t block : {size_t{1}, size_t{2}, size_t{7}, size_t{1021},
                         size_t{1024}, size_t{4096}, text.size() + 1}) {
      SCOPED_TRACE("hold " + std::to_string(hold_max) + ", block " +
                   std::to_string(block));
      std::string streamed;
      std::vector<reduce::Listed> listed;
      bool changed = false;
      std::string error;
      reduce::reduce_stream_text(text.data(), text.size(), a, &streamed, &listed,
                                 block, hold_max, &changed, &error);
      EXPECT_EQ("", error);
      ASSERT_EQ(whole, streamed);
      // changed must say exactly whether the reference output differs from the input.
      EXPECT_EQ(whole != text, changed);
      ASSERT_EQ(whole_list.size(), listed.size());
      for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(whole_list[i].line, listed[i].line);
        EXPECT_EQ(whole_list[i].text, listed[i].text);
        EXPECT_EQ(whole_list[i].truth, listed[i].truth);
        EXPECT_EQ(whole_list[i].kept, listed[i].kept);
      }
    }
  }
}

TEST(ReduceStream, MatchesTheWholeTextReduction) {
  const std::string long_line(2500, 'x');
  // PIECE_MAX bytes of 'y' fill the first piece, so the line's second piece begins with "!ifdef
  // Q", a directive hidden inside a long line.
  const std::string long_directive = std::string(PIECE_MAX, 'y') + "!ifdef Q\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"plain lines and a decided block",
       "a\nb\n!ifdef A\nc\n!else\nd\n!endif\ne\n"},
      {"CR LF and stray CRs", "a\r\n!ifdef\rA\r\nc\r\r\n!elifdef B\r\nd\r\n!endif\r\n"},
      {"a Ctrl-Z ends what is read", "!ifdef A\nx\n\x1a!endif\n!ifdef A\n"},
      {"a Ctrl-Z inside a line", "!ifdef A\nx\n!end\x1aif\n"},
      {"no LF at the end", "!ifdef A\nx\n!endif"},
      {"a quirk keeps its block", "!ifdef A\n!ifhuh B\n!endif\nx\n!endif\n!ifdef A\ny\n!endif\n"},
      {"an odd el", "!ifdef A\nx\n!elsewhere\n!endif\n"},
      {"a long plain line in a block", "!ifdef A\n" + long_line + "\n!endif\n"},
      {"a long line at the top", long_line + "\n!ifdef A\nx\n!endif\n"},
      {"a long line's piece is a directive",
       "!ifdef A\n" + long_directive + "x\n!endif\n!endif\n"},
      {"a long line's piece is a directive at the top",
       long_directive + "x\n!endif\n!ifdef A\ny\n!endif\n"},
      {"a long directive line", "!ifdef A " + long_line + "\nx\n!endif\n"},
      {"many CRs in a short directive",
       "!ifdef A" + std::string(3000, '\r') + "\nx\n!endif\n"},
      {"stray else and endif", "!else\n!endif\n!elifdef A\nx\n"},
      {"an unfinished block", "!ifdef A\nx\n!ifdef B\ny\n"},
      {"an unfinished block with a quirk", "!ifdef A\nx\n!ifwhat\ny\n"},
      {"NUL bytes", std::string("!ifdef A\0B\nx\0\n!endif\n", 20)},
      {"a byte-order mark", "\xEF\xBB\xBF!ifdef A\nx\n!endif\n"},
      {"empty", ""},
  };
  // Each text runs under three assumption sets: A given and B not, A not given, and only
  // --constants.
  Assumptions a = Given({"A"}, {"B"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectStreamAgrees(c.text, a);
    ExpectStreamAgrees(c.text, Given({}, {"A"}));
    ExpectStreamAgrees(c.text, Constants());
  }
}

// Fewer assumptions per template than the golden makefile test, with the default hold and a
// 64-byte one.
TEST(ReduceStream, MatchesOnTheGoldenTemplates) {
  int templates = 0;
  for (const std::string& path : GoldenTemplates()) {
    std::string text;
    if (!ReadFile(path, &text)) continue;
    ++templates;
    SCOPED_TRACE(path);
    support::Random random(templates);
    const support::Tested tested = support::WhatIsTested(text);
    for (int k = 0; k < 4; ++k) {
      const Assumptions a = support::RandomAssumptions(tested, &random);
      std::string what;
      if (reduce::check_assumptions(a, &what) != nullptr) continue;
      // Past a small hold, most blocks go to temporary files.
      ExpectStreamAgrees(text, a, {reduce::kHoldMax, 64});
    }
  }
  EXPECT_GT(templates, 50);
}

// A top-level block is held back while it is read: in memory up to the
// hold, in temporary files past it.  Just under, at and past the hold, the
// block, the line being read, its reduction and its listing are each
// reduced as the whole text is, and the blocks after it too.
TEST(ReduceStream, HoldLimit) {
  // The 9-byte first line, so the holds 8, 9 and 10 sit on its edge.
  const std::string line = "!ifdef B\n";  // what the first line holds
  const std::string block = line + "xxxxx\n!elifdef A\nyyyyyyy\n!endif\n";
  const std::string after = "!ifdef A\ny\n!endif\n";
  const Assumptions a = Given({"A"});
  std::string whole;
  reduce::reduce_text(block + after, a, &whole, nullptr);
  // The elifdef A follows an open branch and is true, so it becomes else; the next block reduces
  // to "y\n".
  ASSERT_EQ("!ifdef B\nxxxxx\n!else\nyyyyyyy\n!endif\ny\n", whole);
  // The edges of the first line, of the block's reduction (the text
  // before "y\n") and of the block's raw bytes.
  for (size_t edge : {line.size(), whole.size() - 2, block.size()}) {
    SCOPED_TRACE("edge " + std::to_string(edge));
    // With a block after it, the held block is written once that block begins.
    ExpectStreamAgrees(block + after, a, {edge - 1, edge, edge + 1});
    // Alone, the block ends the text, so only Finish writes what is held.
    ExpectStreamAgrees(block, a, {edge - 1, edge, edge + 1});
  }
}

}  // namespace
