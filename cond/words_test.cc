/*
 * Tests the defined-name table through cond_define and cond_names_test, the word reader
 * cond_read_word, and the "$" condition cond_env_test. The name table is global, so NamesTest
 * empties it before and after each test. EnvTest sets the variables its cases look up. Lists begin
 * with a blank, as the text after "def" would.
 */
#include <stdlib.h>
#include <string.h>

#include <string>

#include "cond/cond.h"
#include "cond/reader.h"
#include "gtest/gtest.h"

namespace {

class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override { cond_names_clear(); }
  void TearDown() override { cond_names_clear(); }
};

TEST_F(NamesTest, TableHoldsTenNames) {
  for (int i = 0; i < COND_MAX_NAMES; ++i) {
    const std::string name = "N" + std::to_string(i);
    EXPECT_EQ(cond_define(name.c_str()), 1) << name;
  }
  EXPECT_EQ(cond_define("ELEVENTH"), 0);
  EXPECT_EQ(cond_names_test(" N0", '#'), 1);
  EXPECT_EQ(cond_names_test(" N9", '#'), 1);
  EXPECT_EQ(cond_names_test(" ELEVENTH", '#'), 0);
}

// An empty name returns 1 but leaves entry 0 at length 0, so "A" takes it; the second empty name
// does the same to entry 1, the first of nine "B"s takes that entry, all ten are then full and "C"
// is refused.
TEST_F(NamesTest, EmptyNamesAreIgnored) {
  EXPECT_EQ(cond_define(""), 1);
  EXPECT_EQ(cond_define("A"), 1);
  EXPECT_EQ(cond_define(""), 1);
  for (int i = 1; i < COND_MAX_NAMES; ++i) EXPECT_EQ(cond_define("B"), 1);
  EXPECT_EQ(cond_define("C"), 0);
  EXPECT_EQ(cond_names[0][0], 1);  // "A" took the entry the empty name left
}

// 20 bytes are cut to 14. The full word fails because the byte after the 14 matched ones, 'O', is
// a word byte; the 13-byte word fails because the text ends before the name's 'N'.
TEST_F(NamesTest, LongNamesAreCut) {
  cond_define("ABCDEFGHIJKLMNOPQRST");  // 20 bytes
  EXPECT_EQ(cond_names[0][0], COND_NAME_LEN);
  EXPECT_EQ(cond_names_test(" ABCDEFGHIJKLMN", '#'), 1);
  EXPECT_EQ(cond_names_test(" ABCDEFGHIJKLMNOPQRST", '#'), 0);
  EXPECT_EQ(cond_names_test(" ABCDEFGHIJKLM", '#'), 0);
}

// Fourteen bytes fill the entry: the length byte, 14 name bytes, and the NUL in its last byte.
TEST_F(NamesTest, ExactlyFourteenBytes) {
  cond_define("ABCDEFGHIJKLMN");
  EXPECT_EQ(cond_names_test(" ABCDEFGHIJKLMN\n", '#'), 1);
}

struct ListCase {
  const char* what;
  const char* list;
  int expected;
};

TEST_F(NamesTest, WordLists) {
  cond_define("Z");
  cond_define("AB");
  // Adjacent literals such as "\x1f" "AB" keep A and B, which are hex digits, out of the escape.
  // In "repeated", AB matches at the word start but the following 'A' is a word byte.
  const ListCase cases[] = {
      // Whole words only, case-sensitive.
      {"last of three", " X Y Z\n", 1},
      {"no blank needed", "Z\n", 1},
      {"empty list", "\n", 0},
      {"nothing at all", "", 0},
      {"blanks only", " \t \n", 0},
      {"longer word", " ABC\n", 0},
      {"repeated", " ABAB\n", 0},
      {"suffix", " XAB\n", 0},
      {"lower case", " z\n", 0},
      {"exact", " AB\n", 1},
      // What separates words.
      {"tab", "\tX\tAB\n", 1},
      {"control byte", "\x01X\x1f" "AB\n", 1},
      {"byte 0x80 ends a word", " AB\x80\n", 1},
      {"bytes 0x80 and up separate", " X\xff" "AB\n", 1},
      {"0x7f is a word byte", " AB\x7f\n", 0},
      {"LF ends the list", " X\nAB", 0},
      // The comment character.
      {"comment ends a word", " AB#C\n", 1},
      {"comment ends the list", " X #AB\n", 0},
      {"comment right after a word ends it", " X#AB\n", 0},
      {"word before the comment", " Z # AB\n", 1},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cond_names_test(c.list, '#'), c.expected);
  }
}

struct NameCase {
  const char* what;
  const char* name;
  const char* list;
  int expected;
};

// A name is compared byte for byte where a word starts, and a word must end
// right after it; the name itself may hold any byte.
TEST_F(NamesTest, NamesHoldingAnyByte) {
  const NameCase cases[] = {
      {"comment inside", "A#B", " A#B\n", 1},
      {"comment inside, first part only", "A#B", " A\n", 0},
      {"comment inside, in a list", "A#B", " X A#B Y\n", 1},
      {"blank inside", "A B", " A B\n", 1},
      {"blank inside, two words later", "A B", " X A B\n", 1},
      {"blank inside, first word only", "A B", " A\n", 0},
      {"blank inside, second word longer", "A B", " A BC\n", 0},
      {"blank inside, two blanks in the list", "A B", " A  B\n", 0},
      {"blank inside, inside a word", "A B", " XA B\n", 0},
      {"high byte", "A\xe9", " A\xe9\n", 1},
      {"high byte, first part only", "A\xe9", " A\n", 0},
      {"high byte ends a word after the name", "A\xe9", " A\xe9\xe9\n", 1},
      {"prefix before a high byte", "GR", " GR\x99SSE\n", 1},
      {"tab inside", "A\tB", " A\tB\n", 1},
      {"name ends at the end of the text", "AB", "AB", 1},
      {"text ends inside the name", "A B", " A", 0},
      {"text ends inside the name at a blank", "A B", " A ", 0},
      {"LF after the name ends the word", "A B", " A B\nC", 1},
      {"word byte after the name", "A B", " A B!\n", 0},
      {"comment after the name ends the word", "A B", " A B#\n", 1},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture clears only once per test, so each case empties the table to hold just its own
    // name.
    cond_names_clear();
    cond_define(c.name);
    EXPECT_EQ(cond_names_test(c.list, '#'), c.expected);
  }
}

// The scan stops at entry 0, whose length is 0.
TEST_F(NamesTest, EmptyTableNeverHolds) {
  EXPECT_EQ(cond_names_test(" A B C\n", '#'), 0);
}

struct WordCase {
  const char* what;
  const char* src;
  size_t size;
  const char* word;  // null: does not fit
  size_t advance;
};

TEST(ReadWordTest, Cases) {
  // advance counts bytes up to the returned position: "abc \t def" gives 3 word bytes plus 3
  // blanks, 6. A control byte is neither a word byte nor a blank, so nothing is read. With size 5,
  // "abcde" stops at n = 4 with 'e' still a word byte, giving null.
  const WordCase cases[] = {
      {"word and blanks", "abc \t def", 32, "abc", 6},
      {"word at the end", "abc", 32, "abc", 3},
      {"stops at LF", "abc\n", 32, "abc", 3},
      {"high bytes and comment belong", "\xe9#x y", 32, "\xe9#x", 4},
      {"control byte gives an empty word", "\x01" "abc", 32, "", 0},
      {"empty at the end", "", 32, "", 0},
      {"fits exactly", "abcd", 5, "abcd", 4},
      {"one too long", "abcde", 5, nullptr, 0},
      {"no room at all", "abc", 0, nullptr, 0},
      {"no room at all, not even for nothing", " abc", 0, nullptr, 0},
      {"room for the NUL: the empty word", " abc", 1, "", 1},
      {"room for the NUL: a word does not fit", "abc", 1, nullptr, 0},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.what);
    char dst[64];
    // The 'Q' fill shows any write past c.size; on null only the result is checked, since dst may
    // be unterminated.
    memset(dst, 'Q', sizeof dst);
    const char* end = cond_read_word(c.src, dst, c.size);
    // Nothing is written past the capacity it was given.
    for (size_t i = c.size; i < sizeof dst; ++i) ASSERT_EQ(dst[i], 'Q') << i;
    if (c.word == nullptr) {
      EXPECT_EQ(end, nullptr);
    } else {
      ASSERT_NE(end, nullptr);
      EXPECT_STREQ(dst, c.word);
      EXPECT_EQ(static_cast<size_t>(end - c.src), c.advance);
    }
  }
}

struct EnvCase {
  const char* what;
  const char* text;  // after the '$'
  int expected;
};

class EnvTest : public ::testing::Test {
 protected:
  // unsetenv makes "not set" hold whatever the environment held. The 31-byte name fits the 32-byte
  // buffer with its NUL and the 32-byte one does not, so that case fails although the variable is
  // set.
  void SetUp() override {
    setenv("OS", "DOS", 1);
    setenv("PATHX", "C:\\DOS", 1);
    setenv("EMPTY", "", 1);
    setenv("NAME_OF_EXACTLY_31_BYTES_ABCDEF", "v", 1);
    setenv("NAME_OF_EXACTLY_32_BYTES_ABCDEFG", "v", 1);
    setenv("HIGH\xe9", "x", 1);
    // Set, so that only the rule on the first byte after '$' keeps them
    // from being read as names.
    setenv("#OS", "x", 1);
    setenv("\xe9OS", "x", 1);
    unsetenv("NOPE");
  }
};

TEST_F(EnvTest, Cases) {
  const std::string p31(31, 'D');
  const std::string p32 = std::string(31, '?') + "S";
  const std::string w40(40, 'x');
  // A control byte after the name does not end the list; it reads as an empty pattern, which
  // matches. "D#S" is a single pattern, because cond_read_word keeps the comment byte.
  const EnvCase cases[] = {
      // Set or not set.
      {"set, no pattern", "OS\n", 1},
      {"set, empty value", "EMPTY\n", 1},
      {"not set", "NOPE\n", 0},
      {"blank after $", " OS\n", 0},
      {"nothing after $", "", 0},
      {"byte 0x80 or above after $", "\xe9OS\n", 0},
      {"comment right after $", "#OS\n", 0},
      {"high byte inside the name", "HIGH\xe9\n", 1},
      {"case-sensitive name", "os\n", 0},
      // Patterns.
      {"star", "OS D*\n", 1},
      {"second pattern", "OS W* D?S\n", 1},
      {"no pattern matches", "OS w* DO\n", 0},
      {"comment ends the list", "OS #x\n", 1},
      {"comment ends the list after a miss", "OS W* #DOS\n", 0},
      {"comment inside a pattern belongs to it", "OS D#S\n", 0},
      {"empty value against a star", "EMPTY *\n", 1},
      {"empty value against a byte", "EMPTY ?\n", 0},
      {"control byte: empty pattern matches", "OS \x01\n", 1},
      {"backslash doubled", "PATHX C:\\\\DOS\n", 1},
      {"backslash single", "PATHX C:\\DOS\n", 0},
      // Word sizes.
      {"31-byte name", "NAME_OF_EXACTLY_31_BYTES_ABCDEF\n", 1},
      {"32-byte name", "NAME_OF_EXACTLY_32_BYTES_ABCDEFG\n", 0},
  };
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cond_env_test(c.text, '#'), c.expected);
  }
  // A 31-byte pattern is used; a 32-byte one fails the condition unless an
  // earlier pattern matched.
  setenv("LONG", std::string(31, 'D').c_str(), 1);
  // p31 matches the 31 'D's exactly. The 32-byte pattern returns 0 before the "*" after it is
  // read, p32 fails the same way, and in the last case D* matches first, so the 40-byte word is
  // never read.
  EXPECT_EQ(cond_env_test(("LONG " + p31 + "\n").c_str(), '#'), 1);
  EXPECT_EQ(cond_env_test(("LONG " + std::string(32, 'D') + " *\n").c_str(), '#'), 0);
  EXPECT_EQ(cond_env_test(("OS " + p32 + "\n").c_str(), '#'), 0);
  EXPECT_EQ(cond_env_test(("OS D* xxx " + w40 + "\n").c_str(), '#'), 1);
}

}  // namespace
