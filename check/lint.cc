#include "check/lint.h"

#include <string.h>

#include <vector>

#include "check/near.h"
#include "cond/reader.h"

namespace {

// The longest name a rewrite may hold: what the filter keeps of a defined
// name.
const size_t kNameMax = static_cast<size_t>(COND_NAME_LEN);

bool begins(const char* text, const char* word) {
  return strncmp(text, word, strlen(word)) == 0;
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ---------------------------------------------------------------------------
// Make expressions: tokens and a small tree.

enum token_kind { T_END, T_OPEN, T_CLOSE, T_NOT, T_EQ, T_NE, T_AND, T_OR,
                  T_COMMA, T_STRING, T_VAR, T_WORD };

struct token {
  token_kind kind;
  std::string text;  // T_STRING: the bytes inside; T_VAR: the name; T_WORD
};

// The operators of two bytes, tried before the bytes alone.
const struct {
  char text[3];
  token_kind kind;
} kPairs[] = {{"==", T_EQ}, {"!=", T_NE}, {"&&", T_AND}, {"||", T_OR}};

// The operator of two bytes at `p`, or T_END.
token_kind pair_at(const char* p, const char* end) {
  if (end - p < 2) return T_END;
  for (const auto& pair : kPairs) {
    if (p[0] == pair.text[0] && p[1] == pair.text[1]) return pair.kind;
  }
  return T_END;
}

// Splits `[p, end)` into tokens; false when a byte makes no token.
bool tokenize(const char* p, const char* end, std::vector<token>* out) {
  while (p < end) {
    const char c = *p;
    const token_kind pair = pair_at(p, end);
    if (c == ' ' || c == '\t') {
      ++p;
    } else if (c == '(' || c == ')' || c == ',') {
      out->push_back({c == '(' ? T_OPEN : c == ')' ? T_CLOSE : T_COMMA, ""});
      ++p;
    } else if (pair != T_END) {
      out->push_back({pair, ""});
      p += 2;
    } else if (c == '!') {
      out->push_back({T_NOT, ""});
      ++p;
    } else if (c == '"' || c == '\'') {
      const char* q = static_cast<const char*>(memchr(p + 1, c, static_cast<size_t>(end - p - 1)));
      if (q == nullptr) return false;
      out->push_back({T_STRING, std::string(p + 1, q)});
      p = q + 1;
    } else if (c == '$' && p + 1 < end && p[1] == '(') {
      const char* q = static_cast<const char*>(memchr(p + 2, ')', static_cast<size_t>(end - p - 2)));
      if (q == nullptr) return false;
      out->push_back({T_VAR, std::string(p + 2, q)});
      p = q + 1;
    } else {
      const char* q = p;
      while (q < end && static_cast<unsigned char>(*q) > 0x20 &&
             strchr("()!=&|,\"'$", *q) == nullptr)
        ++q;
      if (q == p) return false;
      out->push_back({T_WORD, std::string(p, q)});
      p = q;
    }
  }
  out->push_back({T_END, ""});
  return true;
}

// A node: 'o' or, 'a' and, 'n' not, 'd' a name is defined, 'c' a variable
// compared with a value ('e' true for ==), 'x' anything else.
struct node {
  char op;
  std::string name;   // 'd': the name; 'c': the variable
  std::string value;  // 'c'
  bool equal = true;
  std::vector<node> kids;
};

class parser {
 public:
  // `names`: bare words are names (a "def" list), and ',' means or.
  parser(const std::vector<token>& t, bool names) : t_(t), names_(names) {}

  bool parse(node* out) {
    *out = expr();
    return ok_ && t_[i_].kind == T_END;
  }

 private:
  token_kind peek() const { return t_[i_].kind; }

  node expr() {
    node left = conj();
    if (peek() != T_OR && !(names_ && peek() == T_COMMA)) return left;
    node n{'o', "", "", true, {left}};
    while (peek() == T_OR || (names_ && peek() == T_COMMA)) {
      ++i_;
      n.kids.push_back(conj());
    }
    return n;
  }

  node conj() {
    node left = unary();
    if (peek() != T_AND) return left;
    node n{'a', "", "", true, {left}};
    while (peek() == T_AND) {
      ++i_;
      n.kids.push_back(unary());
    }
    return n;
  }

  node unary() {
    const token& t = t_[i_];
    if (t.kind == T_NOT) {
      ++i_;
      return node{'n', "", "", true, {unary()}};
    }
    if (t.kind == T_WORD && t.text == "defined" && t_[i_ + 1].kind == T_OPEN) {
      i_ += 2;
      std::string name;
      if (t_[i_].kind == T_WORD || t_[i_].kind == T_VAR) name = t_[i_++].text;
      if (peek() != T_CLOSE || name.empty()) ok_ = false; else ++i_;
      return node{'d', name, "", true, {}};
    }
    if (t.kind == T_OPEN) {
      ++i_;
      node inner = expr();
      if (peek() != T_CLOSE) ok_ = false; else ++i_;
      return inner;
    }
    if (names_ && (t.kind == T_WORD || t.kind == T_VAR)) {
      ++i_;
      return node{'d', t.text, "", true, {}};
    }
    // operand [== operand]
    std::string var, value;
    bool have_var = false, have_value = false;
    auto operand = [&]() {
      const token& o = t_[i_];
      if (o.kind == T_VAR) {
        var = o.text;
        have_var = true;
      } else if (o.kind == T_STRING && o.text.size() > 3 &&
                 o.text.compare(0, 2, "$(") == 0 &&
                 o.text.back() == ')' &&
                 o.text.find_first_of("$()", 2) == o.text.size() - 1) {
        var = o.text.substr(2, o.text.size() - 3);
        have_var = true;
      } else if (o.kind == T_STRING || o.kind == T_WORD) {
        if (o.text.find("$(") != std::string::npos) ok_ = false;
        value = o.text;
        have_value = true;
      } else {
        ok_ = false;
        return;
      }
      ++i_;
    };
    operand();
    if (!ok_) return node{'x', "", "", true, {}};
    if (peek() != T_EQ && peek() != T_NE) return node{'x', "", "", true, {}};
    const bool equal = peek() == T_EQ;
    ++i_;
    operand();
    if (!ok_ || !have_var || !have_value) return node{'x', "", "", true, {}};
    return node{'c', var, value, equal, {}};
  }

  const std::vector<token>& t_;
  bool names_;
  size_t i_ = 0;
  bool ok_ = true;
};

// A name qondel can test in a def list: one word of the list as the
// filter splits it, no longer than it keeps.
bool def_name(const std::string& s, char comment) {
  if (s.empty() || s.size() > kNameMax) return false;
  for (char c : s) {
    if (!cond_is_word_byte(c, comment)) return false;
  }
  return true;
}

// A variable qondel can test: the first word of a "$" list, read whole.
bool env_name(const std::string& s, char comment) {
  if (!cond_env_has_name(s.c_str(), comment)) return false;
  char word[COND_WORD_SIZE];
  return cond_read_word(s.c_str(), word, sizeof word) != nullptr &&
         strlen(word) == s.size();
}

// The names of `n` when it is one 'd' or an 'o' of them, each `negated`.
bool names_of(const node& n, char join, bool negated, char comment,
              std::vector<std::string>* names) {
  const node* leaf = &n;
  bool neg = false;
  if (n.op == 'n') {
    leaf = &n.kids[0];
    neg = true;
  }
  if (leaf->op == 'd' && neg == negated) {
    if (!def_name(leaf->name, comment)) return false;
    names->push_back(leaf->name);
    return true;
  }
  if (n.op != join) return false;
  for (const node& k : n.kids) {
    if (!names_of(k, 0, negated, comment, names)) return false;
  }
  return true;
}

std::string join(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += " " + w;
  return s;
}

// Rewrites a whole expression qondel's way, negated when `negated`.
void rewrite(const node& n, bool negated, char comment, check_make* m) {
  std::vector<std::string> names;
  // any of the names defined
  if (names_of(n, 'o', false, comment, &names)) {
    m->rewrite = (negated ? "ndef" : "def") + join(names);
    return;
  }
  names.clear();
  // none of the names defined: !defined(A) && !defined(B)
  if (names_of(n, 'a', true, comment, &names)) {
    m->rewrite = (negated ? "def" : "ndef") + join(names);
    return;
  }
  names.clear();
  // both defined: two nested blocks
  if (!negated && n.op == 'a' && n.kids.size() == 2 &&
      names_of(n.kids[0], 0, false, comment, &names) &&
      names_of(n.kids[1], 0, false, comment, &names)) {
    m->rewrite = "def " + names[0];
    m->inner = "def " + names[1];
    return;
  }
  // a variable equal (or not) to one of some values
  const node* c = &n;
  bool neg = negated;
  if (n.op == 'n') {
    c = &n.kids[0];
    neg = !neg;
  }
  std::vector<const node*> cmps;
  if (c->op == 'c') {
    cmps.push_back(c);
  } else if (c->op == 'o' && !neg) {
    for (const node& k : c->kids) cmps.push_back(&k);
  }
  if (cmps.empty()) return;
  std::string patterns;
  for (const node* k : cmps) {
    if (k->op != 'c' || k->name != cmps[0]->name || k->equal != cmps[0]->equal)
      return;
    const std::string p = check_exact_pattern(k->value, comment);
    if (p.empty()) return;
    patterns += " " + p;
  }
  if (cmps.size() > 1 && !cmps[0]->equal) return;
  if (!env_name(cmps[0]->name, comment)) return;
  if (!cmps[0]->equal) neg = !neg;
  m->rewrite = std::string(neg ? "n$" : "$") + cmps[0]->name + patterns;
}

}  // namespace

size_t check_letters(const char* p) {
  size_t n = 0;
  while (is_letter(p[n])) ++n;
  return n;
}

int check_keyword_case(const char* word, std::string* lower) {
  const size_t n = check_letters(word);
  std::string low;
  bool upper = false;
  for (size_t i = 0; i < n; ++i) {
    low += check_lower(word[i]);
    upper = upper || low[i] != word[i];
  }
  if (!upper) return 0;
  if (!begins(low.c_str(), "if") && !begins(low.c_str(), "el") &&
      !begins(low.c_str(), "endif"))
    return 0;
  if (low == "elseif") low = "elif";
  *lower = low;
  return 1;
}

const char* check_misspelt_keyword(const char* word, size_t size) {
  // On a tie the first wins: "edif" is as near "elif" as "endif", and
  // means "endif".
  static const char* const kKeywords[] = {"if",   "ifdef", "ifndef", "endif",
                                          "else", "elif",  "elifdef"};
  // Directives of make tools, which qondel passes on: no misspellings.
  static const char* const kMake[] = {
      "error", "message", "include", "undef", "cmdswitches", "pragma",
      "export"};
  const std::string w(word, size);
  if (w == "fi") return "endif";
  for (const char* m : kMake) {
    if (w == m) return nullptr;
  }
  // A word as far as three edits from every keyword is a word of its own.
  const size_t most = 2;
  const char* best = nullptr;
  size_t best_d = most + 1;
  for (const char* k : kKeywords) {
    const size_t d = check_edit_distance(w, k, most);
    if (d < best_d) {
      best_d = d;
      best = k;
    }
  }
  return best_d >= 1 && best_d <= most && w.size() >= 2 ? best : nullptr;
}

check_make check_make_expression(const char* cond, char known_word,
                                 int negated, const char* list,
                                 char comment) {
  check_make m;
  m.found = 0;
  const char* end = cond + strcspn(cond, "\n");
  if (known_word == 'd') {
    // A "def" list: the make syntax in it, up to a comment.
    const char* stop = list;
    while (stop < end && *stop != comment) ++stop;
    bool make = false;
    for (const char* p = list; p < stop; ++p) {
      if (strchr("()\",", *p) != nullptr) make = true;
      if (p + 1 < stop && (begins(p, "==") || begins(p, "!=") ||
                           begins(p, "&&") || begins(p, "||")))
        make = true;
    }
    if (!make) return m;
    m.found = 1;
    std::vector<token> t;
    node n;
    if (tokenize(list, stop, &t) && parser(t, true).parse(&n))
      rewrite(n, negated != 0, comment, &m);
    return m;
  }
  if (known_word == '$') {
    // "$" and then the variable: "(OS)", "OS==DOS", "OS=DOS", "(OS) DOS",
    // "OS 'DOS'".
    const char* p = list;
    std::string var;
    if (*p == '(') {
      const char* q = strchr(p, ')');
      if (q == nullptr || q > end) return m;
      var.assign(p + 1, q);
      p = q + 1;
    } else {
      const char* q = p;
      while (q < end && static_cast<unsigned char>(*q) > 0x20 &&
             strchr("=!\"'", *q) == nullptr)
        ++q;
      var.assign(p, q);
      p = q;
    }
    while (*p == ' ' || *p == '\t') ++p;
    const bool paren = *list == '(';
    // A single '=' glued to the variable is an equality too.
    const bool glued = *p == '=' && p[1] != '=' && p > list && p[-1] != ' ' &&
                       p[-1] != '\t';
    const bool op = begins(p, "==") || begins(p, "!=") || glued;
    // Quotes: a '"' anywhere before the comment that ends the list, or a
    // pattern in single quotes ('DOS').
    // A comment where a pattern would start ends the list.
    bool quotes = false;
    const char* stop = list;
    for (; stop < end; ++stop) {
      const bool starts = stop == list || stop[-1] == ' ' || stop[-1] == '\t';
      if (starts && *stop == comment) break;
      if (*stop == '"') quotes = true;
      if (starts && *stop == '\'') {
        const char* e = stop + 1;
        while (e < end && *e != ' ' && *e != '\t') ++e;
        quotes = quotes || (e - stop >= 2 && e[-1] == '\'');
      }
    }
    if (!paren && !op && !quotes) return m;
    m.found = 1;
    bool equal = true;
    if (op) {
      equal = *p == '=';
      p += glued ? 1 : 2;
    }
    std::string patterns;
    std::vector<token> t;
    if (p > stop || !tokenize(p, stop, &t)) return m;
    for (const token& k : t) {
      if (k.kind == T_END) break;
      if (k.kind != T_WORD && k.kind != T_STRING) return m;
      const std::string e = check_exact_pattern(k.text, comment);
      if (e.empty()) return m;
      patterns += " " + e;
    }
    if (!env_name(var, comment)) return m;
    if (op && patterns.empty()) return m;
    const bool neg = (negated != 0) != !equal;
    m.rewrite = std::string(neg ? "n$" : "$") + var + patterns;
    return m;
  }
  if (known_word != 0) return m;
  // No condition word qondel knows: a make expression begins with one of
  // these, or compares.
  const char* p = cond;
  while (*p == ' ' || *p == '\t') ++p;
  const std::string rest(p, end);
  if (!(begins(p, "defined") || *p == '!' || *p == '"' || begins(p, "$(") ||
        *p == '(' || rest.find("==") != std::string::npos ||
        rest.find("!=") != std::string::npos))
    return m;
  m.found = 1;
  std::vector<token> t;
  node n;
  if (tokenize(p, end, &t) && parser(t, false).parse(&n)) rewrite(n, false, comment, &m);
  return m;
}

long check_pattern_escape(const char* pattern, size_t size) {
  for (size_t i = 0; i + 1 < size; ++i) {
    if (pattern[i] != '\\') continue;
    const char next = pattern[i + 1];
    if (next != '*' && next != '?' && next != '\\') return static_cast<long>(i);
    ++i;  // the quoted byte
  }
  return -1;
}

char check_pattern_literal_wild(const char* pattern, size_t size) {
  if (check_pattern_escape(pattern, size) < 0) return 0;
  for (size_t i = 0; i + 1 < size; ++i) {
    if (pattern[i] != '\\') continue;
    if (pattern[i + 1] == '*' || pattern[i + 1] == '?') return pattern[i + 1];
    ++i;  // the quoted byte
  }
  return 0;
}

std::string check_pattern_meaning(const char* pattern, size_t size) {
  std::string s;
  for (size_t i = 0; i < size; ++i) {
    if (pattern[i] == '\\' && i + 1 < size) ++i;
    s += pattern[i];
  }
  return s;
}

std::string check_pattern_escaped(const char* pattern, size_t size) {
  std::string s;
  for (size_t i = 0; i < size; ++i) {
    if (pattern[i] == '\\' && i + 1 < size) {
      const char next = pattern[i + 1];
      if (next == '\\') {
        // Already a backslash that stands for itself.
        s += "\\\\";
        ++i;
      } else {
        // A backslash before an ordinary byte, or before '*' or '?' in a
        // path: a backslash that stands for itself, the byte after it as
        // it is (a wildcard stays one).
        s += "\\\\";
      }
      continue;
    }
    s += pattern[i];
  }
  return s;
}
