#include "check/lsp/findings_bridge.h"

#include <algorithm>
#include <set>
#include <utility>

#include "check/across.h"
#include "check/build_run.h"
#include "check/checker.h"
#include "check/fix.h"
#include "check/lsp/memory_source.h"
#include "check/output.h"
#include "check/report.h"
#include "check/rules.h"
#include "check/told.h"
#include "cond/cond.h"

namespace {

// The checker's listings and its failures go nowhere: the server asks for
// no listing, and a document in memory cannot fail to be read.
int discard(void*, int, const void*, size_t) { return 0; }

// Each build's findings with its build, and every fix they offer.
struct collected : check_sink {
  std::vector<check_reported> findings;
  std::vector<check_fix> fixes;  // every fix offered, in order
  int build = 0;
  void take(const check_finding& f) override {
    // --fix applies the fixes of every finding of every build.
    if (f.fix.line != 0) fixes.push_back(f.fix);
    findings.push_back(check_reported{f, build});
  }
};

check_out discarded;

}  // namespace

lsp_checked lsp_check(const std::string& text,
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
  // Each build's run, kept to read the offered fixes again at the end.
  std::vector<check_build_run> runs(builds.size());
  for (size_t b = 0; b < builds.size(); ++b) {
    check_config base;
    base.file_name = file_name;
    base.explain = 0;
    base.names = 0;
    base.ignored = 0;
    base.defs = nullptr;
    base.def_count = 0;
    check_build_run& run = runs[b];
    check_build_run_setup(&run, base, 0, builds[b], &builds[b], &seen[b]);
    // Only counted: the checker takes runs of plain lines at once.
    run.config.marks = nullptr;
    std::vector<check_saved_env> saved;
    if (check_build_enter(builds[b], &saved) != 0) {
      check_build_leave(&saved);
      all_ran = false;
      continue;
    }
    lsp_memory_source memory = {&text, 0};
    check_raw_source source(lsp_memory_read, lsp_memory_why, &memory);
    c.build = static_cast<int>(b + 1);
    check_run(run.config, &source, &discarded,
              &c, &discarded);
    check_build_leave(&saved);
  }
  cond_state tool;
  cond_init_tool(&tool);
  if (all_ran) {
    std::set<unsigned long> told_lines;
    for (const check_reported& r : c.findings) told_lines.insert(r.finding.line);
    c.build = 0;
    for (check_finding& f : check_across_told(builds, seen, tool.comment,
                                              told_lines)) {
      f.file = file_name;
      c.take(f);
    }
  }
  lsp_checked checked;
  for (check_reported& r : check_told(std::move(c.findings), builds))
    checked.findings.push_back(std::move(r.finding));
  if (all_ran) {
    // Every fix is offered only as a line that draws nothing in any build,
    // nor across them, as the command line offers it.
    std::vector<check_finding*> fixing;
    for (check_finding& f : checked.findings)
      if (f.fix.line != 0) fixing.push_back(&f);
    std::vector<check_line_build> every;
    for (size_t b = 0; b < builds.size(); ++b)
      every.push_back(check_line_build{&runs[b].config, &builds[b]});
    if (!fixing.empty()) check_fix_gate_builds(fixing, every, builds, tool);
    c.fixes.clear();
    for (const check_finding& f : checked.findings)
      if (f.fix.line != 0) c.fixes.push_back(f.fix);
  }
  checked.fixes = check_fixes_by_line(c.fixes);
  return checked;
}

const check_fix* lsp_fix_of(const lsp_checked& checked, unsigned long line) {
  const auto at = std::lower_bound(
      checked.fixes.begin(), checked.fixes.end(), line,
      [](const check_fix& fix, unsigned long l) { return fix.line < l; });
  return at != checked.fixes.end() && at->line == line ? &*at : nullptr;
}
