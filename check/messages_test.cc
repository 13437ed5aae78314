#include "check/messages.h"

#include <string.h>

#include <string>
#include <vector>

#include "check/fix.h"
#include "gtest/gtest.h"

namespace {

// Every mark of a template is one the renderer knows, its braces balance,
// and each %select names the argument that chooses.
void ExpectWellFormed(const char* text) {
  int depth = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '{') ++depth;
    if (*p == '}') {
      --depth;
      ASSERT_GE(depth, 0) << text;
    }
    if (*p != '%') continue;
    const char* q = p + 1;
    const bool known =
        (*q >= '0' && *q <= '9') ||
        ((*q == 'l' || *q == 'w' || *q == 't') && q[1] >= '0' && q[1] <= '9') ||
        *q == 'F' || *q == 'p' || *q == '%' || strncmp(q, "fix{", 4) == 0 ||
        strncmp(q, "select{", 7) == 0;
    EXPECT_TRUE(known) << "unknown mark at '" << p << "'";
  }
  EXPECT_EQ(depth, 0) << text;
}

TEST(CheckMessages, EveryIdHasItsWords) {
  for (int i = 0; i < CHECK_ID_COUNT; ++i) {
    const check_words& w = check_words_of(static_cast<check_id>(i));
    SCOPED_TRACE(w.name);
    EXPECT_EQ(check_id_find(w.name, strlen(w.name)), i);
    EXPECT_GT(strlen(w.message), 0u);
    EXPECT_GT(strlen(w.brief), 0u);
    EXPECT_GT(strlen(w.full), 0u);
    ExpectWellFormed(w.message);
    if (w.note != nullptr) ExpectWellFormed(w.note);
  }
}

TEST(CheckMessages, ARecordRendered) {
  check_finding f = check_found(CHECK_EXTRA_TEXT, 3, 8, 1);
  f.args = {check_arg::count(1), check_arg::bytes("", 0),
            check_arg::bytes("A\x01", 2), check_arg::count(1),
            check_arg::bytes("#", 1)};
  EXPECT_EQ(check_message(f),
            "qondel reads this as '!endif' and ignores 'A\\x01' after it (a "
            "comment there starts with '#')");
  // With a fix, its line is offered.
  const std::string line = "!endif A";
  f.fix = check_fix_replace(3, line.data(), line.size(), 7, 0, "# ");
  EXPECT_EQ(check_fixed_line(f), "!endif # A");
  EXPECT_EQ(check_message(f),
            "qondel reads this as '!endif' and ignores 'A\\x01' after it (a "
            "comment there starts with '#'); write '!endif # A'");
  // A list argument, quoted item by item.
  check_finding g = check_found(CHECK_MAKE_EXPRESSION, 1, 4, 5);
  g.args = {check_arg::count(1), check_arg::bytes("!ifdef A || B"),
            check_arg::count(4), check_arg::words({"A", "||", "B"})};
  EXPECT_EQ(check_message(g),
            "'!ifdef A || B' is written in a make tool's expression syntax, "
            "which qondel does not read: qondel takes 'A', '||', 'B' for names "
            "and holds when any of them is defined");
}

// The forms of each "%select{...}N" chosen by argument `digit`, in the
// order they stand in `text`: how many each offers.
std::vector<size_t> SelectForms(const char* text, char digit) {
  std::vector<size_t> counts;
  for (const char* p = strstr(text, "%select{"); p != nullptr;
       p = strstr(p + 1, "%select{")) {
    int depth = 0;
    size_t forms = 1;
    const char* q = p + 8;
    for (; *q != '\0'; ++q) {
      if (*q == '{') ++depth;
      if (*q == '}' && depth-- == 0) break;
      if (*q == '|' && depth == 0) ++forms;
    }
    if (*q == '}' && q[1] == digit) counts.push_back(forms);
  }
  return counts;
}

// Each named set of forms offers as many as the message's %select that it
// chooses in: a form added to one and not the other is caught here.
TEST(CheckMessages, NamedFormsMatchTheirMessages) {
  const struct {
    check_id id;
    char digit;
    std::vector<size_t> forms;
  } cases[] = {
      {CHECK_TEXT_BYTES, '0', {CHECK_BYTES_NUL_DROPPED + 1}},
      {CHECK_LONG_LINE, '3', {CHECK_LONG_WORDS_UNTESTED + 1}},
      {CHECK_KEYWORD_CASE, '1', {CHECK_CASE_UNKNOWN_CONDITION + 1}},
      {CHECK_MAKE_EXPRESSION, '0', {CHECK_MAKE_SYNTAX + 1}},
      {CHECK_MAKE_EXPRESSION, '2',
       {CHECK_CASE_UNKNOWN_CONDITION + 1, CHECK_MAKE_TESTS + 1}},
      {CHECK_EXTRA_TEXT, '0', {CHECK_EXTRA_AFTER + 1}},
      {CHECK_WORD_TOO_LONG, '4', {CHECK_TOO_LONG_NAME_NEGATED + 1}},
      {CHECK_UNUSED_NAME, '1', {CHECK_UNUSED_VALUE_TAIL + 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(check_id_name(c.id)) + " %" + c.digit);
    EXPECT_EQ(SelectForms(check_words_of(c.id).message, c.digit), c.forms);
  }
}

}  // namespace
