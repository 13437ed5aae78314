#include "check/lsp/findings_bridge.h"

#include <string.h>

#include <map>
#include <set>

#include "check/across.h"
#include "check/checker.h"
#include "check/escape.h"
#include "check/fix.h"
#include "check/lsp/memory_source.h"
#include "check/output.h"
#include "check/report.h"
#include "check/messages.h"
#include "cond/cond.h"

namespace {

// The checker's listings and its failures go nowhere: the server asks for
// no listing, and a document in memory cannot fail to be read.
int discard(void*, int, const void*, size_t) { return 0; }

struct collected {
  std::vector<lsp_finding> findings;
  std::vector<std::vector<int>> builds;  // the builds each one came in
  std::map<std::string, size_t> index;   // by line, column, id and text
  std::vector<check_fix> fixes;          // every fix offered, in order
  int build = 0;
};

void take(void* ctx, const check_finding& f) {
  collected* c = static_cast<collected*>(ctx);
  // --fix applies the fixes of every finding of every build.
  if (f.fix.line != 0) c->fixes.push_back(f.fix);
  const std::string text = check_message(f);
  const std::string key = std::to_string(f.line) + ':' +
                          std::to_string(f.column) + ':' +
                          check_id_name(f.id) + ':' + text;
  auto found = c->index.find(key);
  if (found != c->index.end()) {
    std::vector<int>& in = c->builds[found->second];
    if (in.back() != c->build) in.push_back(c->build);
    return;
  }
  lsp_finding out;
  out.line = f.line;
  out.column = f.column;
  out.length = f.length;
  out.id = check_id_name(f.id);
  out.text = text;
  for (size_t i = 0; i < f.notes.size(); ++i)
    out.notes.push_back(
        lsp_note{f.notes[i].line, f.notes[i].column, check_note_text(f, i)});
  out.fix.line = f.fix.line;  // the merged fix of its line comes later
  c->index[key] = c->findings.size();
  c->findings.push_back(out);
  c->builds.push_back({c->build});
}

check_out discarded;

}  // namespace

std::vector<lsp_finding> lsp_check(const std::string& text,
                                   const std::vector<check_build>& builds,
                                   const char* file_name) {
  check_out_open(&discarded, discard, lsp_memory_why, nullptr, 1, "\n");
  collected c;
  // What only every build together tells (a "$" condition that no build's
  // value matches but nearly, a variable no build sets, a branch no build
  // writes), as the command line tells it.
  std::vector<check_seen> seen(builds.size());
  for (check_seen& s : seen) s.several = builds.size() > 1;
  bool all_ran = true;
  for (size_t b = 0; b < builds.size(); ++b) {
    std::vector<const char*> names;
    for (const std::string& name : builds[b].names) names.push_back(name.c_str());
    check_config run;
    run.file_name = file_name;
    run.build = nullptr;
    run.explain = 0;
    run.names = 0;
    run.ignored = 0;
    run.defs = names.data();
    run.def_count = static_cast<int>(names.size());
    // Only counted: the checker takes runs of plain lines at once.
    run.marks = check_marks{nullptr, nullptr, nullptr};
    run.seen = &seen[b];
    run.spec = &builds[b];
    std::vector<check_saved_env> saved;
    if (check_build_enter(builds[b], &saved) != 0) {
      check_build_leave(&saved);
      all_ran = false;
      continue;
    }
    lsp_memory_source source = {&text, 0};
    c.build = static_cast<int>(b + 1);
    check_run(run, check_source{lsp_memory_read, lsp_memory_why, &source}, &discarded,
              check_sink{take, &c}, &discarded);
    check_build_leave(&saved);
  }
  if (all_ran) {
    std::set<unsigned long> told_lines;
    for (const lsp_finding& f : c.findings) told_lines.insert(f.line);
    cond_state tool;
    cond_init_tool(&tool);
    for (check_finding& f : check_across_told(builds, seen, tool.comment,
                                              told_lines)) {
      f.file = file_name;
      const size_t before = c.findings.size();
      c.build = 0;
      take(&c, f);
      // Told of every build together: no build is named.
      if (c.findings.size() > before) {
        c.builds.back().clear();
        for (size_t b = 0; b < builds.size(); ++b)
          c.builds.back().push_back(static_cast<int>(b + 1));
      }
    }
  }
  std::map<unsigned long, lsp_fix> by_line;
  for (const check_fix& merged : check_fixes_by_line(c.fixes)) {
    lsp_fix& fix = by_line[merged.line];
    fix.line = merged.line;
    fix.fixed = check_fix_applied(merged);
    for (const check_edit& e : merged.edits)
      fix.edits.push_back(lsp_edit{e.start, e.from, e.to});
  }
  for (lsp_finding& f : c.findings) {
    if (f.fix.line != 0) f.fix = by_line[f.fix.line];
  }
  for (size_t i = 0; i < c.findings.size(); ++i) {
    const std::vector<int>& in = c.builds[i];
    std::string& label = c.findings[i].builds;
    if (builds.size() == 1) {
      // The one build is named on the findings about its command line.
      if (c.findings[i].line == 0 && !builds[0].spec.empty())
        label = "build " + lsp_build_name(1, builds[0]).substr(9);
      continue;
    }
    if (in.size() == builds.size()) continue;
    for (int b : in) {
      if (!label.empty()) label += "; ";
      label += lsp_build_name(b, builds[static_cast<size_t>(b - 1)]);
    }
  }
  return c.findings;
}

std::string lsp_quote(const char* text, size_t size, size_t max) {
  return check_quote(text, size, max);
}

std::string lsp_build_name(int number, const check_build& build) {
  std::string name;
  check_append_build(&name, number, build);
  return name;
}
