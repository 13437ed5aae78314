#include "check/lsp/findings_bridge.h"

#include <string.h>

#include <map>
#include <set>

#include "check/across.h"
#include "check/build_run.h"
#include "check/checker.h"
#include "check/escape.h"
#include "check/fix.h"
#include "check/lsp/memory_source.h"
#include "check/output.h"
#include "check/report.h"
#include "check/messages.h"
#include "check/told.h"
#include "cond/cond.h"

namespace {

// The checker's listings and its failures go nowhere: the server asks for
// no listing, and a document in memory cannot fail to be read.
int discard(void*, int, const void*, size_t) { return 0; }

// Each build's findings with its build, and every fix they offer.
struct collected {
  std::vector<check_reported> findings;
  std::vector<check_fix> fixes;  // every fix offered, in order
  int build = 0;
};

void take(void* ctx, const check_finding& f) {
  collected* c = static_cast<collected*>(ctx);
  // --fix applies the fixes of every finding of every build.
  if (f.fix.line != 0) c->fixes.push_back(f.fix);
  c->findings.push_back(check_reported{f, c->build});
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
    check_config base;
    base.file_name = file_name;
    base.explain = 0;
    base.names = 0;
    base.ignored = 0;
    base.defs = nullptr;
    base.def_count = 0;
    check_build_run run;
    check_build_run_setup(&run, base, 0, builds[b], &builds[b], &seen[b]);
    // Only counted: the checker takes runs of plain lines at once.
    run.config.marks = check_marks{nullptr, nullptr, nullptr};
    std::vector<check_saved_env> saved;
    if (check_build_enter(builds[b], &saved) != 0) {
      check_build_leave(&saved);
      all_ran = false;
      continue;
    }
    lsp_memory_source source = {&text, 0};
    c.build = static_cast<int>(b + 1);
    check_run(run.config, check_source{lsp_memory_read, lsp_memory_why, &source}, &discarded,
              check_sink{take, &c}, &discarded);
    check_build_leave(&saved);
  }
  if (all_ran) {
    std::set<unsigned long> told_lines;
    for (const check_reported& r : c.findings) told_lines.insert(r.finding.line);
    cond_state tool;
    cond_init_tool(&tool);
    c.build = 0;
    for (check_finding& f : check_across_told(builds, seen, tool.comment,
                                              told_lines)) {
      f.file = file_name;
      take(&c, f);
    }
  }
  std::map<unsigned long, lsp_fix> by_line;
  for (const check_fix& merged : check_fixes_by_line(c.fixes)) {
    lsp_fix& fix = by_line[merged.line];
    fix.line = merged.line;
    fix.fixed = check_fix_applied(merged);
    fix.edits = merged.edits;
  }
  std::vector<lsp_finding> out;
  for (const check_reported& r : check_told(std::move(c.findings), builds)) {
    const check_finding& f = r.finding;
    lsp_finding o;
    o.line = f.line;
    o.column = f.column;
    o.length = f.length;
    o.id = check_id_name(f.id);
    o.text = check_message(f);
    o.builds = f.build;
    // An editor shows no command line: the one build is named on the
    // findings about it.
    if (builds.size() == 1 && f.line == 0 && !builds[0].spec.empty())
      o.builds = "build " + lsp_build_name(1, builds[0]).substr(9);
    for (size_t i = 0; i < f.notes.size(); ++i)
      o.notes.push_back(
          lsp_note{f.notes[i].line, f.notes[i].column, check_note_text(f, i)});
    if (f.fix.line != 0) o.fix = by_line[f.fix.line];
    out.push_back(std::move(o));
  }
  return out;
}

std::string lsp_quote(const char* text, size_t size, size_t max) {
  return check_quote(text, size, max);
}

std::string lsp_build_name(int number, const check_build& build) {
  std::string name;
  check_append_build(&name, number, build);
  return name;
}
