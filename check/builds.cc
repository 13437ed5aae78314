/*
 * Reads build lists and applies a build's variables to the process environment. check_builds_parse
 * splits the text into lines, cuts off comments and passes each line to check_build_parse.
 * check_build_parse splits the line into words, strips their quotes and sorts each word into a
 * removal, a setting or a name. check_build_enter saves each variable's old value before setting
 * it. check_build_leave must get that same vector to restore the old values.
 */
#include "check/builds.h"

#include <string.h>

#include "platform/platform.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

int fail(const char* error, const char* word, size_t size, const char** e,
         std::string* bad) {
  *e = error;
  bad->assign(word, size);
  return -1;
}

}  // namespace

int check_build_parse(const char* spec, size_t size, check_build* build,
                      const char** error, std::string* bad) {
  *build = check_build();
  size_t i = 0;
  std::string setting;  // the word before, when it set a variable
  for (;;) {
    while (i < size && blank(spec[i])) ++i;
    if (i == size) return 0;
    const size_t start = i;
    // The word, its quotes taken away: a blank between quotes belongs to it.
    std::string word;
    bool quoted = false;
    // A quote toggles `quoted` and is never copied: `P="a b"` gives the word `P=a b`, while `raw`
    // still holds the quotes.
    for (; i < size && (quoted || !blank(spec[i])); ++i) {
      if (spec[i] == '"') {
        quoted = !quoted;
      } else {
        word += spec[i];
      }
    }
    // The quote ran to the end of the spec, so the bad text is everything from the word's start
    // onward.
    if (quoted)
      return fail("a '\"' is not closed", spec + start, i - start, error, bad);
    const char* raw = spec + start;
    const size_t raw_size = i - start;
    const char* w = word.data();
    const size_t n = word.size();
    // The search runs on the unquoted word, so `"P=C:\Program Files"` is still a setting.
    const char* eq = static_cast<const char*>(memchr(w, '=', n));
    if (!build->spec.empty()) build->spec += ' ';
    build->spec.append(raw, raw_size);
    // Only a word that is just quotes, such as `""`, leaves `n` at 0.
    if (n == 0) return fail("an empty word", raw, raw_size, error, bad);
    if (w[0] == '-') {
      if (n == 1) return fail("'-' needs a variable name after it", raw, raw_size, error, bad);
      if (eq != nullptr)
        return fail("a variable to remove takes no value", raw, raw_size, error, bad);
      build->env.push_back(check_setting{std::string(w + 1, n - 1), "", true});
      setting.clear();
    } else if (eq != nullptr) {
      if (eq == w) return fail("'=' needs a variable name before it", raw, raw_size, error, bad);
      // The split is at the first '=', so `V=a=b` sets V to `a=b`.
      build->env.push_back(
          check_setting{std::string(w, eq), std::string(eq + 1, w + n), false});
      // The raw word is kept so that a name right after it can record it in after_setting.
      setting.assign(raw, raw_size);
    } else {
      build->names.push_back(word);
      // A quoted name was meant whole.
      build->after_setting.push_back(raw_size == n ? setting : std::string());
      setting.clear();
    }
  }
}

int check_builds_parse(const std::string& text, std::vector<check_build>* builds,
                       unsigned long* line, const char** error,
                       std::string* bad) {
  builds->clear();
  *line = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    // Lines count from 1; on failure `*line` stays at the line that failed.
    ++*line;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    if (stop > pos && text[stop - 1] == '\r') --stop;
    // A word that begins with '#' ends the line (not between quotes).
    bool quoted = false;
    for (size_t i = pos; i < stop; ++i) {
      if (text[i] == '"') quoted = !quoted;
      // In `A#B` the '#' follows a letter, so it stays part of the name.
      if (!quoted && text[i] == '#' && (i == pos || blank(text[i - 1]))) {
        stop = i;
        break;
      }
    }
    const void* nul = memchr(text.data() + pos, '\0', stop - pos);
    if (nul != nullptr)
      return fail("a NUL byte in the line", text.data() + pos,
                  stop - pos, error, bad);
    check_build build;
    if (check_build_parse(text.data() + pos, stop - pos, &build, error, bad) != 0)
      return -1;
    // A line with no words, such as a blank line or a comment, leaves `spec` empty and adds no
    // build.
    if (!build.spec.empty()) builds->push_back(build);
    pos = end + 1;
  }
  return 0;
}

int check_build_enter(const check_build& build,
                      std::vector<check_saved_env>* saved) {
  for (const check_setting& s : build.env) {
    const char* old = plat_getenv(s.name.c_str());
    // The old value is saved before the set is tried, so even a refused variable is in `saved` and
    // gets restored.
    saved->push_back(check_saved_env{s.name, old != nullptr ? old : "",
                                     old != nullptr});
    if (plat_setenv(s.name.c_str(), s.unset ? nullptr : s.value.c_str()) != 0)
      return -1;
  }
  return 0;
}

void check_build_leave(std::vector<check_saved_env>* saved) {
  // Backwards, so that a variable set twice gets its first value back.
  for (size_t i = saved->size(); i-- > 0;) {
    const check_saved_env& s = (*saved)[i];
    plat_setenv(s.name.c_str(), s.was_set ? s.value.c_str() : nullptr);
  }
  saved->clear();
}
