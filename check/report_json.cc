// The machine-readable reports: qondel-check's own JSON document and a
// SARIF 2.1.0 log, with one escaper for every string in them.
#include <stdio.h>
#include <string.h>

#include "check/fix.h"
#include "check/report.h"
#include "check/messages.h"

namespace {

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

void num(std::string* to, unsigned long n) { check_decimal(to, n); }

// A string made ready once for a document that names it many times.
std::string quoted(const std::string& text) {
  std::string q;
  str(&q, text);
  return q;
}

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

// A location's members, without the braces around them.  `uri` is the
// artifact's URI as a JSON string, quotes and all.
void location_members(std::string* to, const std::string& uri,
                      unsigned long line, unsigned long column) {
  to->append("\"physicalLocation\": {\"artifactLocation\": {\"uri\": ");
  to->append(uri);
  to->append("}, \"region\": {\"startLine\": ");
  num(to, line);
  if (column != 0) {
    to->append(", \"startColumn\": ");
    num(to, column);
  }
  to->append("}}");
}

void location(std::string* to, const std::string& uri, unsigned long line,
              unsigned long column) {
  to->push_back('{');
  location_members(to, uri, line, column);
  to->push_back('}');
}

// A finding's fix in qondel-check's JSON: its line, each replacement
// (column counted from 1, bytes replaced, what replaces them) and the line
// it makes; null when none is offered.
void json_fix(std::string* to, const check_fix& fix) {
  if (fix.line == 0) {
    to->append("null");
    return;
  }
  to->append("{\"line\": ");
  num(to, fix.line);
  to->append(", \"replacements\": [");
  for (size_t i = 0; i < fix.edits.size(); ++i) {
    const check_edit& e = fix.edits[i];
    to->append(i == 0 ? "{\"column\": " : ", {\"column\": ");
    num(to, e.start + 1);
    to->append(", \"length\": ");
    num(to, e.from.size());
    to->append(", \"text\": ");
    str(to, e.to);
    to->append("}");
  }
  to->append("], \"fixed\": ");
  str(to, check_fix_applied(fix));
  to->append("}");
}

// A result's "fixes": one fix, its replacements as regions of the line
// with columns as the log's other regions count them (bytes, from 1).
// `uri` is quoted, as for location.
void sarif_fix(std::string* to, const std::string& uri, const check_fix& fix) {
  to->append(", \"fixes\": [{\"description\": {\"text\": ");
  str(to, "write " + check_quote(check_fix_applied(fix), CHECK_QUOTE_WHOLE));
  to->append("}, \"artifactChanges\": [{\"artifactLocation\": {\"uri\": ");
  to->append(uri);
  to->append("}, \"replacements\": [");
  for (size_t i = 0; i < fix.edits.size(); ++i) {
    const check_edit& e = fix.edits[i];
    to->append(i == 0 ? "" : ", ");
    to->append("{\"deletedRegion\": {\"startLine\": ");
    num(to, fix.line);
    to->append(", \"startColumn\": ");
    num(to, e.start + 1);
    to->append(", \"endColumn\": ");
    num(to, e.start + e.from.size() + 1);
    to->append("}, \"insertedContent\": {\"text\": ");
    str(to, e.to);
    to->append("}}");
  }
  to->append("]}]}]");
}

// Writes each finding of `r` in order with `item`, one a line, with a
// comma after each but the last.
template <class Item>
void finding_list(check_doc* doc, const check_report& r, const char* eol, Item item) {
  check_finding_reader findings(r);
  const size_t count = findings.count();
  for (size_t i = 0; i < count; ++i) {
    const check_reported* reported = findings.next();
    if (reported == nullptr) break;
    item(reported->finding, reported->build);
    doc->text.append(after(i, count));
    doc->text.append(eol);
    check_doc_spill(doc);
  }
}

}  // namespace

void check_write_json(check_doc* doc, const check_report& r,
                      const char* version, const char* eol) {
  std::string* to = &doc->text;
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
  // Each row ends its line when the next one is known to follow it.
  check_row_reader rows(r);
  for (const check_row* row = rows.next(); row != nullptr;) {
    to->append("{\"line\": ");
    num(to, row->line);
    to->append(", \"marks\": ");
    str(to, row->marks);
    to->append(", \"text\": ");
    str(to, row->text);
    to->append("}");
    row = rows.next();
    to->append(row != nullptr ? "," : "");
    to->append(eol);
    check_doc_spill(doc);
  }
  to->append("],");
  to->append(eol);
  to->append("\"findings\": [");
  to->append(eol);
  std::string words;  // a message or a note, as it is made
  finding_list(doc, r, eol, [&](const check_finding& f, int build) {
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
    to->append(", \"length\": ");
    num(to, f.length);
    to->append(", \"id\": ");
    str(to, check_id_name(f.id));
    to->append(", \"severity\": ");
    str(to, CHECK_LEVEL);
    to->append(", \"message\": ");
    words.clear();
    check_message_to(&words, f);
    str(to, words);
    to->append(", \"notes\": [");
    for (size_t n = 0; n < f.notes.size(); ++n) {
      to->append(n == 0 ? "{\"line\": " : ", {\"line\": ");
      num(to, f.notes[n].line);
      to->append(", \"column\": ");
      num_or_null(to, f.notes[n].column);
      to->append(", \"message\": ");
      words.clear();
      check_note_text_to(&words, f, n);
      str(to, words);
      to->append("}");
    }
    to->append("], \"fix\": ");
    json_fix(to, f.fix);
    to->append(", \"build\": ");
    num_or_null(to, static_cast<unsigned long>(build));
    to->append("}");
  });
  to->append("]");
  to->append(eol);
  to->append("}");
  to->append(eol);
  check_doc_end(doc);
}

void check_write_sarif(check_doc* doc, const check_report& r,
                       const char* version, const char* eol) {
  std::string* to = &doc->text;
  // Named by every result: quoted once.
  const std::string uri = quoted(uri_of(r.file_name));
  std::vector<std::string> specs;
  for (const check_build& b : r.builds) specs.push_back(quoted(b.spec));
  std::vector<std::string> ids;
  for (int id = 0; id < CHECK_ID_COUNT; ++id)
    ids.push_back(quoted(check_id_name(static_cast<check_id>(id))));
  const std::string level = quoted(CHECK_LEVEL);
  std::string words;  // a message or a note, as it is made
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
    const check_words& rule = check_words_of(static_cast<check_id>(id));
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
  to->append(uri);
  to->append("}}],");
  to->append(eol);
  to->append("\"results\": [");
  to->append(eol);
  finding_list(doc, r, eol, [&](const check_finding& f, int build) {
    to->append("{\"ruleId\": ");
    to->append(ids[f.id]);
    to->append(", \"ruleIndex\": ");
    num(to, static_cast<unsigned long>(f.id));
    to->append(", \"level\": ");
    to->append(level);
    to->append(", \"message\": {\"text\": ");
    words.clear();
    check_message_to(&words, f);
    str(to, words);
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
        // The location with an id and the note's text as its message.
        to->append("{\"id\": ");
        num(to, n);
        to->append(", ");
        location_members(to, uri, note.line, note.column);
        to->append(", \"message\": {\"text\": ");
        words.clear();
        check_note_text_to(&words, f, n);
        str(to, words);
        to->append("}}");
      }
      to->append("]");
    }
    if (f.fix.line != 0) sarif_fix(to, uri, f.fix);
    if (build != 0) {
      to->append(", \"properties\": {\"build\": ");
      num(to, static_cast<unsigned long>(build));
      to->append(", \"buildSpec\": ");
      to->append(specs[static_cast<size_t>(build - 1)]);
      to->append("}");
    }
    to->append("}");
  });
  to->append("]");
  to->append(eol);
  to->append("}]");
  to->append(eol);
  to->append("}");
  to->append(eol);
  check_doc_end(doc);
}
