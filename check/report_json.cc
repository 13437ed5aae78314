// The machine-readable reports: qondel-check's own JSON document and a
// SARIF 2.1.0 log, both written with check_json.
#include <string.h>

#include "check/fix.h"
#include "check/json_writer.h"
#include "check/messages.h"
#include "check/report.h"

namespace {

// A number, or null for 0 (not known).
void number_or_null(check_json* j, unsigned long n) {
  if (n == 0) {
    j->null();
  } else {
    j->number(n);
  }
}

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

// A location's members, in the object open in `j`.  `uri` is the
// artifact's URI as a JSON string, quotes and all.
void location_members(check_json* j, const std::string& uri,
                      unsigned long line, unsigned long column) {
  j->key("physicalLocation");
  j->object();
  j->key("artifactLocation");
  j->object();
  j->key("uri");
  j->json(uri);
  j->end();
  j->key("region");
  j->object();
  j->key("startLine");
  j->number(line);
  if (column != 0) {
    j->key("startColumn");
    j->number(column);
  }
  j->end();
  j->end();
}

// An object {"text": ...}, as SARIF gives every message.
void text_object(check_json* j, const char* text, size_t size) {
  j->object();
  j->key("text");
  j->string(text, size);
  j->end();
}

void text_object(check_json* j, const std::string& text) {
  text_object(j, text.data(), text.size());
}

// A finding's fix in qondel-check's JSON: its line, each replacement
// (column counted from 1, bytes replaced, what replaces them) and the line
// it makes; null when none is offered.
void json_fix(check_json* j, const check_fix& fix) {
  if (fix.line == 0) {
    j->null();
    return;
  }
  j->object();
  j->key("line");
  j->number(fix.line);
  j->key("replacements");
  j->array();
  for (const check_edit& e : fix.edits) {
    j->object();
    j->key("column");
    j->number(e.start + 1);
    j->key("length");
    j->number(e.from.size());
    j->key("text");
    j->string(e.to);
    j->end();
  }
  j->end();
  j->key("fixed");
  j->string(check_fix_applied(fix));
  j->end();
}

// A result's "fixes": one fix, its replacements as regions of the line
// with columns as the log's other regions count them (bytes, from 1).
// `uri` is quoted, as for location_members.
void sarif_fix(check_json* j, const std::string& uri, const check_fix& fix) {
  j->key("fixes");
  j->array();
  j->object();
  j->key("description");
  text_object(j, "write " + check_quote(check_fix_applied(fix), CHECK_QUOTE_WHOLE));
  j->key("artifactChanges");
  j->array();
  j->object();
  j->key("artifactLocation");
  j->object();
  j->key("uri");
  j->json(uri);
  j->end();
  j->key("replacements");
  j->array();
  for (const check_edit& e : fix.edits) {
    j->object();
    j->key("deletedRegion");
    j->object();
    j->key("startLine");
    j->number(fix.line);
    j->key("startColumn");
    j->number(e.start + 1);
    j->key("endColumn");
    j->number(e.start + e.from.size() + 1);
    j->end();
    j->key("insertedContent");
    text_object(j, e.to);
    j->end();
  }
  j->end();
  j->end();
  j->end();
  j->end();
  j->end();
}

// Writes each finding of `r` in order with `item`, as the items of the
// array open in `j`, handing the document on after each.
template <class Item>
void finding_list(check_doc* doc, const check_report& r, Item item) {
  check_finding_reader findings(r);
  while (const check_reported* reported = findings.next()) {
    item(reported->finding, reported->build);
    check_doc_spill(doc);
  }
}

}  // namespace

void check_write_json(check_doc* doc, const check_report& r,
                      const char* version, const char* eol) {
  check_json j(&doc->text, eol);
  // Named by every finding on a line: quoted once.
  const std::string file = check_json_quoted(r.file_name);
  j.object_lines();
  j.key("tool");
  j.object();
  j.key("name");
  j.string("qondel-check");
  j.key("version");
  j.string(version);
  j.end();
  j.key("template");
  j.string(r.file_name);
  j.key("builds");
  j.array_lines();
  for (size_t b = 0; b < r.builds.size(); ++b) {
    const check_build& build = r.builds[b];
    j.object();
    j.key("build");
    j.number(b + 1);
    j.key("spec");
    j.string(build.spec);
    j.key("names");
    j.array();
    for (const std::string& name : build.names) j.string(name);
    j.end();
    j.key("environment");
    j.array();
    for (const check_setting& s : build.env) {
      j.object();
      j.key("name");
      j.string(s.name);
      j.key("value");
      if (s.unset) {
        j.null();
      } else {
        j.string(s.value);
      }
      j.end();
    }
    j.end();
    for (const check_tally_count& count : CHECK_TALLY_COUNTS) {
      j.key(count.name, strlen(count.name));
      j.number(r.tallies[b].*count.field);
    }
    j.end();
  }
  j.end();
  j.key("rows");
  j.array_lines();
  check_row_reader rows(r);
  while (const check_row* row = rows.next()) {
    j.object();
    j.key("line");
    j.number(row->line);
    j.key("marks");
    j.string(row->marks);
    j.key("text");
    j.string(row->text);
    j.end();
    check_doc_spill(doc);
  }
  j.end();
  j.key("findings");
  j.array_lines();
  std::string words;  // a message or a note, as it is made
  finding_list(doc, r, [&](const check_finding& f, int build) {
    j.object();
    j.key("file");
    if (f.line == 0) {
      j.null();
    } else {
      j.json(file);
    }
    j.key("line");
    number_or_null(&j, f.line);
    j.key("column");
    number_or_null(&j, f.column);
    j.key("length");
    j.number(f.length);
    j.key("id");
    j.string(check_id_name(f.id));
    j.key("severity");
    j.string(CHECK_LEVEL);
    j.key("message");
    words.clear();
    check_message_to(&words, f);
    j.string(words);
    j.key("notes");
    j.array();
    for (size_t n = 0; n < f.notes.size(); ++n) {
      j.object();
      j.key("line");
      j.number(f.notes[n].line);
      j.key("column");
      number_or_null(&j, f.notes[n].column);
      j.key("message");
      words.clear();
      check_note_text_to(&words, f, n);
      j.string(words);
      j.end();
    }
    j.end();
    j.key("fix");
    json_fix(&j, f.fix);
    j.key("build");
    number_or_null(&j, static_cast<unsigned long>(build));
    j.end();
  });
  j.end();
  j.end();
  check_doc_end(doc);
}

void check_write_sarif(check_doc* doc, const check_report& r,
                       const char* version, const char* eol) {
  check_json j(&doc->text, eol);
  // Named by every result: quoted once.
  const std::string uri = check_json_quoted(uri_of(r.file_name));
  std::vector<std::string> specs;
  for (const check_build& b : r.builds) specs.push_back(check_json_quoted(b.spec));
  std::vector<std::string> ids;
  for (int id = 0; id < CHECK_ID_COUNT; ++id)
    ids.push_back(check_json_quoted(check_id_name(static_cast<check_id>(id))));
  const std::string level = check_json_quoted(CHECK_LEVEL);
  std::string words;  // a message or a note, as it is made
  j.object_lines();
  j.key("$schema");
  j.string("https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/"
           "schemas/sarif-schema-2.1.0.json");
  j.key("version");
  j.string("2.1.0");
  j.key("runs");
  j.array();
  j.object_lines();
  j.key("tool");
  j.object();
  j.key("driver");
  j.object();
  j.key("name");
  j.string("qondel-check");
  j.key("version");
  j.string(version);
  j.key("rules");
  j.array_lines();
  for (int id = 0; id < CHECK_ID_COUNT; ++id) {
    const check_words& rule = check_words_of(static_cast<check_id>(id));
    j.object();
    j.key("id");
    j.json(ids[static_cast<size_t>(id)]);
    j.key("shortDescription");
    text_object(&j, rule.brief, strlen(rule.brief));
    j.key("fullDescription");
    text_object(&j, rule.full, strlen(rule.full));
    j.key("defaultConfiguration");
    j.object();
    j.key("level");
    j.json(level);
    j.end();
    j.end();
  }
  j.end();
  j.end();
  j.end();
  j.key("artifacts");
  j.array();
  j.object();
  j.key("location");
  j.object();
  j.key("uri");
  j.json(uri);
  j.end();
  j.end();
  j.end();
  j.key("results");
  j.array_lines();
  finding_list(doc, r, [&](const check_finding& f, int build) {
    j.object();
    j.key("ruleId");
    j.json(ids[f.id]);
    j.key("ruleIndex");
    j.number(static_cast<unsigned long>(f.id));
    j.key("level");
    j.json(level);
    j.key("message");
    words.clear();
    check_message_to(&words, f);
    text_object(&j, words);
    if (f.line != 0) {
      j.key("locations");
      j.array();
      j.object();
      location_members(&j, uri, f.line, f.column);
      j.end();
      j.end();
    }
    if (!f.notes.empty()) {
      j.key("relatedLocations");
      j.array();
      for (size_t n = 0; n < f.notes.size(); ++n) {
        const check_note& note = f.notes[n];
        // The location with an id and the note's text as its message.
        j.object();
        j.key("id");
        j.number(n);
        location_members(&j, uri, note.line, note.column);
        j.key("message");
        words.clear();
        check_note_text_to(&words, f, n);
        text_object(&j, words);
        j.end();
      }
      j.end();
    }
    if (f.fix.line != 0) sarif_fix(&j, uri, f.fix);
    if (build != 0) {
      j.key("properties");
      j.object();
      j.key("build");
      j.number(static_cast<unsigned long>(build));
      j.key("buildSpec");
      j.json(specs[static_cast<size_t>(build - 1)]);
      j.end();
    }
    j.end();
  });
  j.end();
  j.end();
  j.end();
  j.end();
  check_doc_end(doc);
}
