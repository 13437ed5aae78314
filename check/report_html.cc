// The page: the template with every build's marks, for a person to read in
// a browser.  One file, styled inline, with no script and nothing fetched;
// its size grows with the template's and nothing is laid out across rows,
// so a long template stays quick to show.
#include <assert.h>

#include <map>

#include "check/output.h"
#include "check/report.h"
#include "check/messages.h"

namespace {

// Blocks drawn as guides in front of a row; deeper rows are drawn at this
// depth, so that a deep nest cannot push the text off the page.
const int kDepthShown = 40;

// The page's one stylesheet. A row's code gets `--d` from its depth: it is indented 2ch per block,
// and the gradient draws a 1px guide every 2ch over that width, starting at 1ch; depth 3 gives 7ch
// of padding with guides at 1ch, 3ch and 5ch. A finding's `--b` is the number of builds, which
// moves it past the mark columns of 2.2ch each. The w, d and c classes are the ones mark_class
// names.
const char kStyle[] =
    "body{font-family:system-ui,sans-serif;margin:1em;color:#1b1b1b}"
    "h1{font-size:1.3em;margin:0 0 .3em}h2{font-size:1.1em}"
    "code,.listing{font-family:ui-monospace,Menlo,Consolas,monospace}"
    "table.builds{border-collapse:collapse}"
    ".builds td,.builds th{border:1px solid #bbb;padding:.15em .5em;"
    "text-align:left}.builds td.num{text-align:right}"
    ".legend span.m{display:inline-block}"
    ".findings li{margin:.2em 0}"
    ".listing{font-size:13px;line-height:1.35;border-top:1px solid #bbb}"
    ".r,.hd{display:flex;align-items:flex-start}"
    ".hd{position:sticky;top:0;background:#fff;border-bottom:1px solid #bbb;"
    "font-weight:bold}.hd .t{background:none}"
    ".n{flex:0 0 6ch;text-align:right;padding-right:1ch;color:#777}"
    ".ms{flex:none;display:flex}"
    ".m{width:2.2ch;text-align:center;font-weight:bold}"
    ".w{background:#c6efce;color:#0b5d1e}"
    ".d{background:#eee;color:#888}"
    ".c{background:#cfe0ff;color:#1a3f8f}"
    ".t{flex:1;margin:0;padding-left:calc(var(--d,0)*2ch + 1ch);"
    "white-space:pre-wrap;overflow-wrap:anywhere;"
    "background:repeating-linear-gradient(to right,#c5cbd6 0 1px,"
    "transparent 1px 2ch) 1ch 0/calc(var(--d,0)*2ch) 100% no-repeat}"
    ".dir .t{font-weight:bold;background-color:#f4f1e6}"
    ".x{color:#b00;background:#fde}"
    ".f{margin:0 0 .2em calc(8ch + var(--b)*2.2ch);padding:.1em .6em;"
    "border-left:3px solid #d08000;background:#fff6e0;font-family:"
    "system-ui,sans-serif;font-size:13px}"
    ".note{display:block;color:#555}"
    ".id{font-family:ui-monospace,Menlo,Consolas,monospace;color:#8a4b00}";

// Every byte from the template, the file name, a message or a spec passes here, so nothing read
// can open a tag in the page.
void text(std::string* to, const std::string& bytes) {
  check_html_escape(to, bytes.data(), bytes.size());
}

// `s` must point to a NUL-terminated string; it is copied so that it can share the escaping above.
void text(std::string* to, const char* s) { text(to, std::string(s)); }

void number(std::string* to, unsigned long n) { check_decimal(to, n); }

// Builds are numbered from 1, so `build` must lie in 1..builds.size(): build 1 reads builds[0].
// The spec is HTML-escaped as it stands rather than quoted as check_append_build shows it.
void spec(std::string* to, const check_report& r, int build) {
  const std::string& s = r.builds[static_cast<size_t>(build - 1)].spec;
  to->append("build ");
  number(to, static_cast<unsigned long>(build));
  if (!s.empty()) {
    to->append(": ");
    text(to, s);
  }
}

// Any mark other than '+' or '-', such as '=', is drawn as consumed.
const char* mark_class(char mark) {
  return mark == '+' ? "m w" : mark == '-' ? "m d" : "m c";
}

// One finding: its id, message, build and notes.
void finding(std::string* to, const check_report& r,
             const check_reported& reported) {
  // The label names the build a finding occurred in when `build` is nonzero; otherwise the
  // finding's own `build` text is used, and with neither there is no label.
  const check_finding& f = reported.finding;
  to->append("<span class=\"id\">[");
  to->append(check_id_name(f.id));
  to->append("]</span> ");
  text(to, check_message(f));
  if (reported.build != 0) {
    to->append(" <em>(");
    spec(to, r, reported.build);
    to->append(")</em>");
  } else if (!f.build.empty()) {
    to->append(" <em>(");
    text(to, f.build);
    to->append(")</em>");
  }
  for (size_t i = 0; i < f.notes.size(); ++i) {
    const check_note& n = f.notes[i];
    // Each note links to the L<line> anchor that the listing sets on a line's first row.
    to->append("<span class=\"note\">note: <a href=\"#L");
    number(to, n.line);
    to->append("\">line ");
    number(to, n.line);
    to->append("</a>");
    to->append(": ");
    text(to, check_note_text(f, i));
    to->append("</span>");
  }
}

}  // namespace

void check_write_html(check_doc* doc, const check_report& r,
                      const char* version) {
  // Findings are placed by the index `by_line` keeps into `findings`, so findings from check_later
  // would never be shown.
  assert(r.later_count() == 0);
  std::string* to = &doc->text;
  const int builds = static_cast<int>(r.builds.size());
  to->append("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
             "<meta charset=\"utf-8\">\n<title>qondel-check: ");
  text(to, r.file_name);
  to->append("</title>\n<style>");
  to->append(kStyle);
  to->append("</style>\n</head>\n<body>\n<header>\n<h1>");
  text(to, r.file_name);
  to->append("</h1>\n<p>What qondel makes of this template in each build "
             "(qondel-check ");
  text(to, version);
  to->append(").</p>\n<table class=\"builds\">\n<thead><tr><th>build</th>"
             "<th>names and variables</th>");
  for (const check_tally_count& count : CHECK_TALLY_COUNTS) {
    to->append("<th>");
    to->append(count.name);
    to->append("</th>");
  }
  to->append("</tr></thead>\n<tbody>\n");
  // One table row per build, with the tallies in CHECK_TALLY_COUNTS order, so the cells line up
  // under the header written above.
  for (int b = 0; b < builds; ++b) {
    const check_tally& t = r.tallies[static_cast<size_t>(b)];
    to->append("<tr><td class=\"num\">");
    number(to, static_cast<unsigned long>(b + 1));
    to->append("</td><td><code>");
    text(to, r.builds[static_cast<size_t>(b)].spec);
    to->append("</code></td>");
    for (const check_tally_count& count : CHECK_TALLY_COUNTS) {
      to->append("<td class=\"num\">");
      number(to, t.*count.field);
      to->append("</td>");
    }
    to->append("</tr>\n");
  }
  to->append("</tbody>\n</table>\n<p class=\"legend\">Each build has a "
             "column: <span class=\"m w\">+</span> written, "
             "<span class=\"m d\">-</span> dropped, <span class=\"m c\">=</span>"
             " consumed (a directive qondel reads). Directive lines are set in "
             "bold; the guides in front of a line show the blocks around it."
             "</p>\n</header>\n");

  // The findings, in the order reported, each linked to its line.
  to->append("<section class=\"findings\">\n<h2>Findings: ");
  number(to, r.findings.size());
  to->append("</h2>\n");
  std::multimap<unsigned long, size_t> by_line;
  if (!r.findings.empty()) {
    to->append("<ol>\n");
    for (size_t i = 0; i < r.findings.size(); ++i) {
      const check_finding& f = r.findings[i].finding;
      to->append("<li>");
      if (f.line != 0) {
        by_line.insert({f.line, i});
        to->append("<a href=\"#L");
        number(to, f.line);
        to->append("\">line ");
        number(to, f.line);
        to->append("</a>: ");
      } else {
        to->append("command line: ");
      }
      finding(to, r, r.findings[i]);
      to->append("</li>\n");
      // Handing the page on after each item keeps a long list from gathering all at once.
      check_doc_spill(doc);
    }
    to->append("</ol>\n");
  }
  to->append("</section>\n");

  // The template, one row per piece, each finding after its line's first
  // row.
  to->append("<main class=\"listing\">\n<div class=\"hd\"><span class=\"n\">"
             "line</span><span class=\"ms\">");
  for (int b = 0; b < builds; ++b) {
    to->append("<span class=\"m\">");
    number(to, static_cast<unsigned long>(b + 1));
    to->append("</span>");
  }
  to->append("</span><span class=\"t\">template</span></div>\n");
  unsigned long last_line = 0;
  check_row_reader rows(r);
  while (const check_row* next = rows.next()) {
    check_doc_spill(doc);
    const check_row& row = *next;
    const bool first = row.line != last_line;
    last_line = row.line;
    to->append(row.directive ? "<div class=\"r dir\"" : "<div class=\"r\"");
    if (first) {
      to->append(" id=\"L");
      number(to, row.line);
      to->append("\"");
    }
    to->append("><span class=\"n\">");
    number(to, row.line);
    to->append("</span><span class=\"ms\">");
    for (char m : row.marks) {
      to->append("<span class=\"");
      to->append(mark_class(m));
      to->append("\">");
      to->push_back(m);
      to->append("</span>");
    }
    to->append("</span><code class=\"t\"");
    if (row.depth > 0) {
      to->append(" style=\"--d:");
      // Deep nests are capped, so a depth of 55 draws 40 guides.
      number(to, static_cast<unsigned long>(
                     row.depth < kDepthShown ? row.depth : kDepthShown));
      to->append("\"");
    }
    to->append(">");
    // An empty line holds a line break, so that it keeps its height and no
    // element is left empty.
    if (row.text.empty()) to->append("<br>");
    text(to, row.text);
    to->append("</code></div>\n");
    // Findings go only after a line's first row. Erasing them afterwards leaves in `by_line` only
    // the findings whose line had no row.
    if (!first) continue;
    const auto found = by_line.equal_range(row.line);
    for (auto it = found.first; it != found.second; ++it) {
      to->append("<div class=\"f\" style=\"--b:");
      number(to, static_cast<unsigned long>(builds));
      to->append("\">");
      finding(to, r, r.findings[it->second]);
      to->append("</div>\n");
    }
    by_line.erase(found.first, found.second);
  }
  // Findings past the last row (about the end of the input).
  for (const auto& left : by_line) {
    to->append("<div class=\"f\" style=\"--b:");
    number(to, static_cast<unsigned long>(builds));
    to->append("\">");
    finding(to, r, r.findings[left.second]);
    to->append("</div>\n");
  }
  to->append("</main>\n</body>\n</html>\n");
  // This hands on what is left; with no `to`, the whole page stays in doc->text.
  check_doc_end(doc);
}
