// The machine-readable reports: qondel-check's own JSON document and a
// SARIF 2.1.0 log, with one escaper for every string in them.
#include <stdio.h>
#include <string.h>

#include "check/report.h"

namespace {

// What a code-scanning service shows of each finding's rule.
struct rule_text {
  const char* brief;
  const char* full;
};

// Every id has its texts: the compiler warns of an id missing here.
rule_text rule_of(check_id id) {
  switch (id) {
    case CHECK_OPEN_BLOCK:
      return {"A block is still open at the end of the template",
              "An !if... directive has no !endif: qondel closes nothing at "
              "the end of the input, and says nothing."};
    case CHECK_STRAY_DIRECTIVE:
      return {"An !endif, !else or !el... with no open block",
              "The directive ends or continues no block: qondel writes the "
              "line unchanged into the makefile."};
    case CHECK_UNKNOWN_CONDITION:
      return {"An !if or !elif whose condition word qondel does not know",
              "Where qondel reads the line it writes it unchanged: an !if "
              "opens no block, an !elif selects nothing."};
    case CHECK_KEYWORD_CASE:
      return {"A directive keyword not in lower case",
              "qondel reads only lower-case keywords: the line is plain "
              "text, written wherever the region is live."};
    case CHECK_EXTRA_TEXT:
      return {"Text after !else or !endif",
              "qondel ignores what follows !else and !endif; !elseif is an "
              "!else whose condition is ignored."};
    case CHECK_UNKNOWN_EL:
      return {"An !el... keyword that is neither !else nor !elif",
              "qondel ends a live branch with it but never selects one."};
    case CHECK_DEAD_BRANCH:
      return {"A branch after the block's !else",
              "An !else or !elif after the block's !else can never be chosen."};
    case CHECK_NAME_TOO_LONG:
      return {"A def name longer than qondel keeps",
              "qondel cuts the names it defines, so a longer name in a def "
              "list never matches."};
    case CHECK_WORD_TOO_LONG:
      return {"A variable name or pattern longer than qondel reads",
              "qondel reads a $ condition's words into a small buffer: a "
              "longer one makes the condition false."};
    case CHECK_EMPTY_CONDITION:
      return {"A def list with no name",
              "!ifdef with no name never holds; !ifndef with no name always "
              "holds."};
    case CHECK_LONG_LINE:
      return {"A line longer than qondel reads at once",
              "qondel reads a longer line in pieces and decides each piece "
              "by itself."};
    case CHECK_TEXT_BYTES:
      return {"Bytes the text conventions change",
              "A CR that ends no line is dropped, a NUL hides the rest of "
              "its line from the decision, and a Ctrl-Z ends the input."};
    case CHECK_DEPTH_LIMIT:
      return {"A block deeper than qondel counts",
              "A directive that would open one block more than qondel counts "
              "is written unchanged and opens nothing, so its !endif closes "
              "the enclosing block."};
    case CHECK_TOO_MANY_NAMES:
      return {"More names on the command line than qondel keeps",
              "qondel keeps as many names as its table holds and ignores the "
              "rest."};
    case CHECK_ARG_TOO_LONG:
      return {"A command-line name longer than qondel keeps",
              "qondel cuts the name: it matches only the shorter name."};
    case CHECK_UNUSED_NAME:
      return {"A command-line name that no def list tests",
              "The name is defined but no def list of the template contains "
              "it: possibly misspelt."};
    case CHECK_MAKE_EXPRESSION:
      return {"A condition written in a make tool's expression syntax",
              "defined(...), $(...), quotes, ==, !=, &&, ||, parentheses and "
              "commas mean nothing to qondel: the condition does not test "
              "what it seems to."};
    case CHECK_PATTERN_ESCAPE:
      return {"A backslash in a $ pattern before an ordinary byte",
              "qondel drops a backslash that does not stand before *, ? or "
              "another backslash, so the pattern does not match what it "
              "seems to."};
    case CHECK_INDENTED_DIRECTIVE:
      return {"A directive after blanks at the start of a line",
              "qondel reads directives only in the first column: an indented "
              "one is plain text, written wherever the region is live."};
    case CHECK_BYTE_ORDER_MARK:
      return {"A UTF-8 byte-order mark at the start of the template",
              "qondel writes the mark as text, and the first line is never a "
              "directive."};
    case CHECK_MISSPELT_KEYWORD:
      return {"A keyword qondel does not know, close to one it does",
              "qondel writes a line with an unknown keyword unchanged in "
              "every build."};
    case CHECK_UNCONDITIONAL_DIRECTIVE:
      return {"A directive qondel does not know inside a block",
              "qondel writes a directive it does not know in every build, "
              "whichever branch it stands in."};
    case CHECK_ID_COUNT:
      break;
  }
  return {"", ""};
}

void str(std::string* to, const char* text, size_t size) {
  to->push_back('"');
  check_json_escape(to, text, size);
  to->push_back('"');
}

void str(std::string* to, const std::string& text) {
  str(to, text.data(), text.size());
}

void str(std::string* to, const char* text) { str(to, text, strlen(text)); }

void key(std::string* to, const char* name) {
  str(to, name);
  to->append(": ");
}

void num(std::string* to, unsigned long n) { to->append(std::to_string(n)); }

// A number, or null for 0 (not known).
void num_or_null(std::string* to, unsigned long n) {
  if (n == 0) {
    to->append("null");
  } else {
    num(to, n);
  }
}

// What ends item `i` of `n` in a list written one item a line.
const char* after(size_t i, size_t n) { return i + 1 < n ? "," : ""; }

// A URI reference for a file name: its bytes, with every byte but letters,
// digits, "-._~" and "/" percent-encoded.
std::string uri_of(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri;
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= '0' && c <= '9') || strchr("-._~/", c) != nullptr) {
      if (c != '\0') {
        uri += ch;
        continue;
      }
    }
    uri += '%';
    uri += kHex[c >> 4];
    uri += kHex[c & 15];
  }
  return uri;
}

void location(std::string* to, const std::string& uri, unsigned long line,
              unsigned long column) {
  to->append("{\"physicalLocation\": {\"artifactLocation\": {\"uri\": ");
  str(to, uri);
  to->append("}, \"region\": {\"startLine\": ");
  num(to, line);
  if (column != 0) {
    to->append(", \"startColumn\": ");
    num(to, column);
  }
  to->append("}}}");
}

}  // namespace

void check_json_escape(std::string* to, const char* text, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < size) {
    const unsigned char c = p[i];
    const size_t n = check_utf8_size(p + i, size - i);
    if (n > 1) {
      to->append(text + i, n);
      i += n;
      continue;
    }
    ++i;
    switch (c) {
      case '"': to->append("\\\""); continue;
      case '\\': to->append("\\\\"); continue;
      case '\n': to->append("\\n"); continue;
      case '\t': to->append("\\t"); continue;
      default: break;
    }
    if (n == 1 && c >= 0x20 && c != 0x7F) {
      to->push_back(static_cast<char>(c));
    } else {
      // A control byte, DEL, or a byte that is no UTF-8 sequence.
      const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      to->append(esc, sizeof esc);
    }
  }
}

void check_write_json(std::string* to, const check_report& r,
                      const char* version, const char* eol) {
  to->append("{");
  to->append(eol);
  to->append("\"tool\": {\"name\": \"qondel-check\", \"version\": ");
  str(to, version);
  to->append("},");
  to->append(eol);
  key(to, "template");
  str(to, r.file_name);
  to->append(",");
  to->append(eol);
  to->append("\"builds\": [");
  to->append(eol);
  for (size_t b = 0; b < r.builds.size(); ++b) {
    const check_build& build = r.builds[b];
    const check_tally& t = r.tallies[b];
    to->append("{\"build\": ");
    num(to, b + 1);
    to->append(", \"spec\": ");
    str(to, build.spec);
    to->append(", \"names\": [");
    for (size_t i = 0; i < build.names.size(); ++i) {
      to->append(i == 0 ? "" : ", ");
      str(to, build.names[i]);
    }
    to->append("], \"environment\": [");
    for (size_t i = 0; i < build.env.size(); ++i) {
      const check_setting& s = build.env[i];
      to->append(i == 0 ? "{\"name\": " : ", {\"name\": ");
      str(to, s.name);
      to->append(", \"value\": ");
      if (s.unset) {
        to->append("null");
      } else {
        str(to, s.value);
      }
      to->append("}");
    }
    to->append("], \"written\": ");
    num(to, t.written);
    to->append(", \"dropped\": ");
    num(to, t.dropped);
    to->append(", \"consumed\": ");
    num(to, t.consumed);
    to->append(", \"findings\": ");
    num(to, t.findings);
    to->append("}");
    to->append(after(b, r.builds.size()));
    to->append(eol);
  }
  to->append("],");
  to->append(eol);
  to->append("\"rows\": [");
  to->append(eol);
  for (size_t i = 0; i < r.rows.size(); ++i) {
    const check_row& row = r.rows[i];
    to->append("{\"line\": ");
    num(to, row.line);
    to->append(", \"marks\": ");
    str(to, row.marks);
    to->append(", \"text\": ");
    str(to, row.text);
    to->append("}");
    to->append(after(i, r.rows.size()));
    to->append(eol);
  }
  to->append("],");
  to->append(eol);
  to->append("\"findings\": [");
  to->append(eol);
  for (size_t i = 0; i < r.findings.size(); ++i) {
    const check_finding& f = r.findings[i].finding;
    const int build = r.findings[i].build;
    to->append("{\"file\": ");
    if (f.line == 0) {
      to->append("null");
    } else {
      str(to, r.file_name);
    }
    to->append(", \"line\": ");
    num_or_null(to, f.line);
    to->append(", \"column\": ");
    num_or_null(to, f.column);
    to->append(", \"id\": ");
    str(to, check_id_name(f.id));
    to->append(", \"severity\": ");
    str(to, f.severity);
    to->append(", \"message\": ");
    str(to, f.text);
    to->append(", \"notes\": [");
    for (size_t n = 0; n < f.notes.size(); ++n) {
      to->append(n == 0 ? "{\"line\": " : ", {\"line\": ");
      num(to, f.notes[n].line);
      to->append(", \"column\": ");
      num_or_null(to, f.notes[n].column);
      to->append(", \"message\": ");
      str(to, f.notes[n].text);
      to->append("}");
    }
    to->append("], \"build\": ");
    num_or_null(to, static_cast<unsigned long>(build));
    to->append("}");
    to->append(after(i, r.findings.size()));
    to->append(eol);
  }
  to->append("]");
  to->append(eol);
  to->append("}");
  to->append(eol);
}

void check_write_sarif(std::string* to, const check_report& r,
                       const char* version, const char* eol) {
  const std::string uri = uri_of(r.file_name);
  to->append("{");
  to->append(eol);
  to->append(
      "\"$schema\": \"https://docs.oasis-open.org/sarif/sarif/v2.1.0/"
      "errata01/os/schemas/sarif-schema-2.1.0.json\",");
  to->append(eol);
  to->append("\"version\": \"2.1.0\",");
  to->append(eol);
  to->append("\"runs\": [{");
  to->append(eol);
  to->append("\"tool\": {\"driver\": {\"name\": \"qondel-check\", "
             "\"version\": ");
  str(to, version);
  to->append(", \"rules\": [");
  to->append(eol);
  for (int id = 0; id < CHECK_ID_COUNT; ++id) {
    to->append("{\"id\": ");
    str(to, check_id_name(static_cast<check_id>(id)));
    to->append(", \"shortDescription\": {\"text\": ");
    const rule_text rule = rule_of(static_cast<check_id>(id));
    str(to, rule.brief);
    to->append("}, \"fullDescription\": {\"text\": ");
    str(to, rule.full);
    to->append("}, \"defaultConfiguration\": {\"level\": \"warning\"}}");
    to->append(after(static_cast<size_t>(id), CHECK_ID_COUNT));
    to->append(eol);
  }
  to->append("]}},");
  to->append(eol);
  to->append("\"artifacts\": [{\"location\": {\"uri\": ");
  str(to, uri);
  to->append("}}],");
  to->append(eol);
  to->append("\"results\": [");
  to->append(eol);
  for (size_t i = 0; i < r.findings.size(); ++i) {
    const check_finding& f = r.findings[i].finding;
    const int build = r.findings[i].build;
    to->append("{\"ruleId\": ");
    str(to, check_id_name(f.id));
    to->append(", \"ruleIndex\": ");
    num(to, static_cast<unsigned long>(f.id));
    to->append(", \"level\": ");
    str(to, f.severity);
    to->append(", \"message\": {\"text\": ");
    str(to, f.text);
    to->append("}");
    if (f.line != 0) {
      to->append(", \"locations\": [");
      location(to, uri, f.line, f.column);
      to->append("]");
    }
    if (!f.notes.empty()) {
      to->append(", \"relatedLocations\": [");
      for (size_t n = 0; n < f.notes.size(); ++n) {
        const check_note& note = f.notes[n];
        to->append(n == 0 ? "" : ", ");
        std::string loc;
        location(&loc, uri, note.line, note.column);
        // The location with an id and the note's text as its message.
        to->append("{\"id\": ");
        num(to, n);
        to->append(", ");
        to->append(loc, 1, loc.size() - 2);
        to->append(", \"message\": {\"text\": ");
        str(to, note.text);
        to->append("}}");
      }
      to->append("]");
    }
    if (build != 0) {
      const check_build& b = r.builds[static_cast<size_t>(build - 1)];
      to->append(", \"properties\": {\"build\": ");
      num(to, static_cast<unsigned long>(build));
      to->append(", \"buildSpec\": ");
      str(to, b.spec);
      to->append("}");
    }
    to->append("}");
    to->append(after(i, r.findings.size()));
    to->append(eol);
  }
  to->append("]");
  to->append(eol);
  to->append("}]");
  to->append(eol);
  to->append("}");
  to->append(eol);
}
