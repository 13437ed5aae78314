#include "check/lsp/text_map.h"

#include <gtest/gtest.h>

namespace {

struct place {
  size_t line;
  size_t character;
};

TEST(TextMap, ProtocolLinesEndAtLfCrLfAndLoneCr) {
  const std::string text = "a\nb\r\nc\rd\n\re";
  TextMap map(text, LSP_UTF16);
  EXPECT_EQ(6u, map.lines());  // a | b | c | d | (empty) | e
  EXPECT_EQ(4u, map.qondel_lines());  // a | b | c d | (CR) e
  const struct {
    size_t offset;
    place at;
  } cases[] = {
      {0, {0, 0}},  {1, {0, 1}},  {2, {1, 0}},  {3, {1, 1}},
      {4, {1, 1}},  // inside CR LF: its start
      {5, {2, 0}},  {6, {2, 1}},  {7, {3, 0}},  {9, {4, 0}},
      {10, {5, 0}}, {11, {5, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const lsp_position p = map.position(c.offset);
    EXPECT_EQ(c.at.line, p.line);
    EXPECT_EQ(c.at.character, p.character);
  }
  EXPECT_EQ(3u, map.line_end(1));  // before the CR LF
  EXPECT_EQ(6u, map.line_end(2));  // before the lone CR
}

TEST(TextMap, QondelColumnsSkipEveryCr) {
  // qondel reads "a\rbc\r\n" as "abc".
  const std::string text = "x\na\rbc\r\n!endif\rjunk\n";
  TextMap map(text, LSP_UTF16);
  EXPECT_EQ(2u, map.qondel_offset(2, 1));   // 'a'
  EXPECT_EQ(4u, map.qondel_offset(2, 2));   // 'b', after the CR
  EXPECT_EQ(5u, map.qondel_offset(2, 3));   // 'c'
  EXPECT_EQ(6u, map.qondel_offset(2, 4));   // the line's end, at its CR
  EXPECT_EQ(6u, map.qondel_offset(2, 99));
  EXPECT_EQ(6u, map.qondel_line_end(2));
  EXPECT_EQ(15u, map.qondel_offset(3, 7));  // 'j' after "!endif" and a CR
  const lsp_position j = map.position(map.qondel_offset(3, 7));
  EXPECT_EQ(4u, j.line);  // x | a | bc | !endif | junk
  EXPECT_EQ(0u, j.character);
  EXPECT_EQ(3ul, map.qondel_line_at(15));
  EXPECT_EQ(text.size(), map.qondel_offset(9, 1));
}

TEST(TextMap, CharactersInEachEncoding) {
  // é (2 bytes), € (3), 🔧 (4, a surrogate pair in UTF-16), then a byte
  // that is no UTF-8 and one cut-short sequence: one character each.
  const std::string text = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\xA7\xFF\xE2\x82z";
  const struct {
    lsp_encoding e;
    size_t at[7];  // units before each character and at the end
  } cases[] = {
      {LSP_UTF8, {0, 2, 5, 9, 10, 11, 12}},
      {LSP_UTF16, {0, 1, 2, 4, 5, 6, 7}},
      {LSP_UTF32, {0, 1, 2, 3, 4, 5, 6}},
  };
  const size_t starts[7] = {0, 2, 5, 9, 10, 11, 12};
  for (const auto& c : cases) {
    SCOPED_TRACE(lsp_encoding_name(c.e));
    TextMap map(text, c.e);
    for (size_t i = 0; i < 7; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(c.at[i], map.position(starts[i]).character);
      EXPECT_EQ(starts[i], map.offset(lsp_position{0, c.at[i]}));
    }
    // Past the line's text: its end.
    EXPECT_EQ(text.size() + 0, map.offset(lsp_position{0, 99}));
  }
  // Inside the surrogate pair: the character's start.
  TextMap utf16(text, LSP_UTF16);
  EXPECT_EQ(5u, utf16.offset(lsp_position{0, 3}));
  EXPECT_EQ(2u, utf16.position(7).character);
}

TEST(TextMap, OffsetsClampToTheLineAndDocument) {
  const std::string text = "ab\r\ncd";
  TextMap map(text, LSP_UTF16);
  EXPECT_EQ(2u, map.offset(lsp_position{0, 5}));  // not into the CR LF
  EXPECT_EQ(text.size(), map.offset(lsp_position{7, 0}));
  EXPECT_EQ(1u, map.position(text.size() + 5).line);
  const std::string empty;
  TextMap none(empty, LSP_UTF16);
  EXPECT_EQ(1u, none.lines());
  EXPECT_EQ(0u, none.offset(lsp_position{0, 3}));
}

TEST(TextMap, LinesJustPastTheLastAreTheEnd) {
  // The first line past the table, and the next: the end of the text, as
  // for any line past the last.
  const char* const texts[] = {"ab\r\ncd", "ab\ncd\n", "a\rb\r", "\n\n\n", ""};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    const std::string text = t;
    TextMap map(text, LSP_UTF16);
    for (size_t past : {size_t{0}, size_t{1}}) {
      for (size_t character : {size_t{0}, size_t{3}}) {
        EXPECT_EQ(text.size(), map.offset(lsp_position{map.lines() + past, character}));
      }
    }
  }
}

}  // namespace
