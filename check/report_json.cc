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

// The template as SARIF locates it, {"uri": ...}: made once, for every
// location and change names it.
std::string artifact_of(const std::string& file_name) {
  std::string made;
  check_json j(&made, "");
  j.object();
  j.member("uri", uri_of(file_name));
  j.end();
  return made;
}

// A location's members, in the object open in `j`.  `artifact` is what
// artifact_of made.
void location_members(check_json* j, const std::string& artifact,
                      unsigned long line, unsigned long column) {
  j->object("physicalLocation");
  j->member_json("artifactLocation", artifact);
  j->object("region");
  j->member("startLine", line);
  if (column != 0) {
    j->member("startColumn", column);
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
  j->member("line", fix.line);
  j->array("replacements");
  for (const check_edit& e : fix.edits) {
    j->object();
    j->member("column", e.start + 1);
    j->member("length", e.from.size());
    j->member("text", e.to);
    j->end();
  }
  j->end();
  j->member("fixed", check_fix_applied(fix));
  j->end();
}

// A result's "fixes": one fix, its replacements as regions of the line
// with columns as the log's other regions count them (bytes, from 1).
// `artifact` is what artifact_of made.
void sarif_fix(check_json* j, const std::string& artifact, const check_fix& fix) {
  j->array("fixes");
  j->object();
  j->key("description");
  text_object(j, "write " + check_quote(check_fix_applied(fix), CHECK_QUOTE_WHOLE));
  j->array("artifactChanges");
  j->object();
  j->member_json("artifactLocation", artifact);
  j->array("replacements");
  for (const check_edit& e : fix.edits) {
    j->object();
    j->object("deletedRegion");
    j->member("startLine", fix.line);
    j->member("startColumn", e.start + 1);
    j->member("endColumn", e.start + e.from.size() + 1);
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
  j.object("tool");
  j.member("name", "qondel-check");
  j.member("version", version);
  j.end();
  j.member("template", r.file_name);
  j.array_lines("builds");
  for (size_t b = 0; b < r.builds.size(); ++b) {
    const check_build& build = r.builds[b];
    j.object();
    j.member("build", b + 1);
    j.member("spec", build.spec);
    j.array("names");
    for (const std::string& name : build.names) j.string(name);
    j.end();
    j.array("environment");
    for (const check_setting& s : build.env) {
      j.object();
      j.member("name", s.name);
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
  j.array_lines("rows");
  check_row_reader rows(r);
  while (const check_row* row = rows.next()) {
    j.object();
    j.member("line", row->line);
    j.member("marks", row->marks);
    j.member("text", row->text);
    j.end();
    check_doc_spill(doc);
  }
  j.end();
  j.array_lines("findings");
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
    j.member("length", f.length);
    j.member("id", check_id_name(f.id));
    j.member("severity", CHECK_LEVEL);
    j.key("message");
    words.clear();
    check_message_to(&words, f);
    j.string(words);
    j.array("notes");
    for (size_t n = 0; n < f.notes.size(); ++n) {
      j.object();
      j.member("line", f.notes[n].line);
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
    if (r.builds.size() > 1) {
      // Among several builds, every finding lists the builds it holds in.
      j.array("builds");
      if (build != 0) {
        j.number(static_cast<unsigned long>(build));
      } else if (!f.builds.empty()) {
        for (int b : f.builds) j.number(static_cast<unsigned long>(b));
      } else {
        for (size_t b = 1; b <= r.builds.size(); ++b) j.number(b);
      }
      j.end();
    }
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
  const std::string artifact = artifact_of(r.file_name);
  std::vector<std::string> specs;
  for (const check_build& b : r.builds) specs.push_back(check_json_quoted(b.spec));
  std::vector<std::string> ids;
  for (int id = 0; id < CHECK_ID_COUNT; ++id)
    ids.push_back(check_json_quoted(check_id_name(static_cast<check_id>(id))));
  const std::string level = check_json_quoted(CHECK_LEVEL);
  std::string words;  // a message or a note, as it is made
  j.object_lines();
  j.member("$schema",
           "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/"
           "schemas/sarif-schema-2.1.0.json");
  j.member("version", "2.1.0");
  j.array("runs");
  j.object_lines();
  j.object("tool");
  j.object("driver");
  j.member("name", "qondel-check");
  j.member("version", version);
  j.array_lines("rules");
  for (int id = 0; id < CHECK_ID_COUNT; ++id) {
    const check_words& rule = check_words_of(static_cast<check_id>(id));
    j.object();
    j.member_json("id", ids[static_cast<size_t>(id)]);
    j.key("shortDescription");
    text_object(&j, rule.brief, strlen(rule.brief));
    j.key("fullDescription");
    text_object(&j, rule.full, strlen(rule.full));
    j.object("defaultConfiguration");
    j.member_json("level", level);
    j.end();
    j.end();
  }
  j.end();
  j.end();
  j.end();
  j.array("artifacts");
  j.object();
  j.member_json("location", artifact);
  j.end();
  j.end();
  j.array_lines("results");
  finding_list(doc, r, [&](const check_finding& f, int build) {
    j.object();
    j.member_json("ruleId", ids[f.id]);
    j.member("ruleIndex", static_cast<unsigned long>(f.id));
    j.member_json("level", level);
    j.key("message");
    words.clear();
    check_message_to(&words, f);
    text_object(&j, words);
    if (f.line != 0) {
      j.array("locations");
      j.object();
      location_members(&j, artifact, f.line, f.column);
      j.end();
      j.end();
    }
    if (!f.notes.empty()) {
      j.array("relatedLocations");
      for (size_t n = 0; n < f.notes.size(); ++n) {
        const check_note& note = f.notes[n];
        // The location with an id and the note's text as its message.
        j.object();
        j.member("id", n);
        location_members(&j, artifact, note.line, note.column);
        j.key("message");
        words.clear();
        check_note_text_to(&words, f, n);
        text_object(&j, words);
        j.end();
      }
      j.end();
    }
    if (f.fix.line != 0) sarif_fix(&j, artifact, f.fix);
    if (build != 0) {
      j.object("properties");
      j.member("build", static_cast<unsigned long>(build));
      j.member_json("buildSpec", specs[static_cast<size_t>(build - 1)]);
      j.end();
    } else if (!f.builds.empty()) {
      j.object("properties");
      j.array("builds");
      for (int b : f.builds) j.number(static_cast<unsigned long>(b));
      j.end();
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
