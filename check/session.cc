#include "check/session.h"

#include <string.h>

#include <set>
#include <string>

#include "check/build_run.h"
#include "check/env_turns.h"
#include "check/fix_write.h"
#include "check/later_findings.h"
#include "check/lint.h"
#include "check/replay.h"
#include "check/rules.h"
#include "check/report.h"
#include "check/session_sink.h"
#include "check/told.h"
#include "cond/cond.h"
#include "check/messages.h"
#include "platform/platform.h"
#include "platform/spool.h"

namespace {

// Hands a document's bytes to a check_out.
struct put_out : check_doc_out {
  explicit put_out(check_out* o) : out(o) {}
  int put(const char* bytes, size_t size) override {
    check_out_bytes(out, bytes, size);
    return 0;
  }
  check_out* out;
};

// Hands a document's bytes to a spool, which loses none.
struct put_spool : check_doc_out {
  explicit put_spool(plat_spool* s) : spool(s) {}
  int put(const char* bytes, size_t size) override {
    spool->write(bytes, size);
    return 0;
  }
  plat_spool* spool;
};

void tell(check_out* err, const char* what, const char* name,
          const char* why) {
  check_out_str(err, "qondel-check: ");
  check_out_str(err, what);
  check_out_str(err, " ");
  check_out_quoted(err, name, strlen(name));
  check_out_str(err, ": ");
  check_out_str(err, why);
  check_out_eol(err);
}

// A file that could not be read or written, as every file error is told.
void tell_file(check_out* err, const char* name, const char* why) {
  check_out_str(err, "qondel-check: ");
  check_out_str(err, name);
  check_out_str(err, ": ");
  check_out_str(err, why);
  check_out_eol(err);
}

// What one check leaves to the one that runs it: with `quiet`, nothing is
// told or written and the template with every fix applied is kept here.
struct check_result {
  bool quiet = false;
  std::string fixed;
  unsigned long applied = 0;  // lines the fixes rewrote
  unsigned long left = 0;     // findings told
};

int check_template(const check_session_config& config,
                   check_source* source, check_out* out, check_out* err,
                   check_result* result) {
  check_replay input;
  input.source = source;
  check_report report;
  report.file_name = config.run.file_name;
  report.builds = config.builds;
  // The names after the options are defined in every build, before its
  // own; with no build named, they are the one build.
  int common = config.run.def_count;
  if (report.builds.empty()) {
    check_build only;
    for (int i = 0; i < common; ++i) {
      only.names.push_back(config.run.defs[i]);
      if (i > 0) only.spec += ' ';
      only.spec += config.run.defs[i];
    }
    report.builds.push_back(only);
    common = 0;
  }
  const size_t builds = report.builds.size();
  report.tallies.resize(builds);
  // What names each build in the listings, when there are several.
  std::vector<std::string> labels(builds);
  for (size_t b = 0; b < builds; ++b)
    check_append_build(&labels[b], static_cast<int>(b + 1), report.builds[b]);
  // The SARIF log tells findings only.
  const bool keep_rows = config.matrix || config.html != nullptr ||
                         config.format == CHECK_FORMAT_JSON;
  // A plain check of one build, which lists nothing, tells each finding as
  // it is found: nothing about the template is held, whatever its size.
  const bool tell_at_once = builds == 1 && !keep_rows && !result->quiet &&
                            config.format == CHECK_FORMAT_TEXT &&
                            !config.run.explain && !config.run.names;
  check_session_sink sink(&report, keep_rows, tell_at_once ? err : nullptr, builds);
  // The rows go to a temporary file as they are complete, so that what a
  // report holds does not grow with the template; where the system makes
  // none, they are held.
  check_row_file row_file;
  if (keep_rows && row_file.open()) report.row_file = &row_file;
  // Several builds are checked in one pass over the template, unless each
  // lists it, when it is replayed for each; a fix rewrites it.
  const bool one_pass = builds > 1 && !config.run.explain && !config.run.names;
  if ((builds > 1 && !one_pass) || config.fix) check_replay_hold(&input);
  check_source* const replay = &input;

  int status = CHECK_STATUS_CLEAN;
  // A template not read whole is checked for the first build alone.
  const size_t runs = input.failed ? 1 : builds;
  std::vector<check_seen> seen(runs);
  for (size_t b = 0; b < seen.size(); ++b) {
    seen[b].several = builds > 1;
    seen[b].first = b == 0;
  }
  // What only every build together tells is judged each time the builds'
  // records are complete, and the records emptied.
  cond_state tool;
  cond_init_tool(&tool);
  check_across_judge across_judge(config.builds, tool.comment);
  struct judging {
    check_across_judge* judge;
    std::vector<check_seen>* seen;
    void settled() {
      bool any = false;
      for (const check_seen& s : *seen) any = any || !s.env.empty() || !s.branches.empty();
      if (!any) return;
      judge->judge(*seen);
      for (check_seen& s : *seen) {
        s.env.clear();
        s.branches.clear();
      }
    }
  } judging_seen{&across_judge, &seen};
  // Each build's run: all of them at once in one pass, or one at a time.
  std::vector<check_build_run> run_of(one_pass ? builds : runs);
  std::vector<check_sink*> sink_of(run_of.size());
  for (size_t b = 0; b < run_of.size(); ++b) {
    check_build_run_setup(&run_of[b], config.run, common, report.builds[b],
                          b < config.builds.size() ? &config.builds[b] : nullptr,
                          &seen[b]);
    check_config& run = run_of[b].config;
    run.marks = sink.marks_of(static_cast<int>(b + 1));
    sink_of[b] = sink.findings_of(static_cast<int>(b + 1));
  }
  if (one_pass) {
    // The environment follows the builds' turns, and what they saw is
    // judged as it settles.
    struct turns : check_env_turns {
      turns(const std::vector<check_build>& b, judging* j)
          : check_env_turns(b), judge(j) {}
      void settled() override { judge->settled(); }
      judging* judge;
    } t(report.builds, &judging_seen);
    // A variable the system refuses is told before anything is checked.
    for (const check_build& build : report.builds) {
      std::vector<check_saved_env> saved;
      const int entered = check_build_enter(build, &saved);
      const std::string refused = entered != 0 ? saved.back().name : "";
      check_build_leave(&saved);
      if (entered != 0) {
        tell(err, "cannot set the variable", refused.c_str(),
             "the system refused it");
        return CHECK_STATUS_FAILED;
      }
    }
    std::vector<check_config> configs;
    for (const check_build_run& run : run_of) configs.push_back(run.config);
    status = check_run_builds(configs.data(), sink_of.data(), builds, replay,
                              &t, err);
    t.leave();
    sink.order_by_build();
    if (input.failed) {
      sink.keep_first_build();
      seen.resize(1);
    }
  }
  for (size_t b = 0; b < (one_pass ? 0 : runs); ++b) {
    const check_build& build = report.builds[b];
    const check_config& run = run_of[b].config;
    if (builds > 1 && (run.explain || run.names)) {
      check_out_bytes(out, labels[b].data(), labels[b].size());
      check_out_eol(out);
    }
    std::vector<check_saved_env> saved;
    if (check_build_enter(build, &saved) != 0) {
      tell(err, "cannot set the variable", saved.back().name.c_str(),
           "the system refused it");
      check_build_leave(&saved);
      return CHECK_STATUS_FAILED;
    }
    input.pos = 0;
    const int ran = check_run(run, replay, out, sink_of[b], err);
    check_build_leave(&saved);
    if (ran == CHECK_STATUS_FAILED) status = CHECK_STATUS_FAILED;
  }
  sink.finish_rows();
  report.findings = check_told(std::move(report.findings), report.builds);
  // What only every build together tells, once for all of them.
  unsigned long told_across = 0;
  check_later_made later_findings(&across_judge, config.run.file_name);
  std::vector<check_finding> at_once;  // told once their fixes are settled
  if (!input.failed && status != CHECK_STATUS_FAILED) {
    std::set<unsigned long> told_lines;
    for (const check_reported& r : report.findings) told_lines.insert(r.finding.line);
    judging_seen.settled();
    across_judge.leave_out(told_lines);
    const size_t across = across_judge.start();
    // Where one report lists the findings in order, the branches that no
    // build writes (which come last, may be one for every branch and offer
    // no fix) are made as it writes them.
    const bool later = !tell_at_once && config.html == nullptr &&
                       (config.format == CHECK_FORMAT_JSON ||
                        config.format == CHECK_FORMAT_SARIF) &&
                       (config.run.ignored & check_id_bit(CHECK_NO_BUILD_WRITES)) == 0;
    if (!tell_at_once && !later)
      report.findings.reserve(report.findings.size() + across);
    // Each finding is made as it is taken: there may be many.
    for (check_finding f; across_judge.next(&f);) {
      if ((config.run.ignored & check_id_bit(f.id)) != 0) continue;
      f.file = config.run.file_name;
      if (later && f.id == CHECK_NO_BUILD_WRITES) {
        later_findings.start(std::move(f), across_judge.left());
        report.later = &later_findings;
        break;
      }
      if (tell_at_once) {
        at_once.push_back(std::move(f));
      } else {
        report.findings.push_back(check_reported{std::move(f), 0});
      }
    }
    // Every fix is offered only as a line that draws nothing in any build,
    // nor across them: each build's rules and the check across all of them
    // read it again.
    std::vector<check_finding*> fixing;
    for (check_finding& f : at_once) {
      if (f.fix.line != 0) fixing.push_back(&f);
    }
    for (check_reported& r : report.findings) {
      if (r.finding.fix.line != 0) fixing.push_back(&r.finding);
    }
    if (!fixing.empty()) {
      std::vector<check_line_build> every;
      for (size_t b = 0; b < runs; ++b)
        every.push_back(check_line_build{&run_of[b].config, &report.builds[b]});
      check_fix_gate_builds(fixing, every, config.builds, tool);
    }
    for (const check_finding& f : at_once) {
      if (f.fix.line != 0) sink.add_fix(f.fix);
      check_out_finding(err, f);
      ++told_across;
    }
  }
  if (config.format == CHECK_FORMAT_TEXT && !tell_at_once && !result->quiet) {
    for (const check_reported& r : report.findings)
      check_out_finding(err, r.finding);
  }
  if (input.failed) return CHECK_STATUS_FAILED;
  if (status == CHECK_STATUS_CLEAN &&
      (!report.findings.empty() || report.later_count() != 0 || sink.told() != 0 ||
       told_across != 0))
    status = CHECK_STATUS_FOUND;

  result->left = report.findings.size() + report.later_count() + sink.told() + told_across;
  if (config.fix) {
    // The fixes as offered: those told at once as they were found, else
    // those of the findings as they stand now.
    std::vector<check_fix> fixes;
    if (tell_at_once) {
      fixes = sink.fixes();
    } else {
      for (const check_reported& r : report.findings) {
        if (r.finding.fix.line != 0) fixes.push_back(r.finding.fix);
      }
    }
    std::string fixed = check_fixed_template(config.run.file_name, input.text,
                                             fixes, &result->applied, err);
    if (result->quiet) {
      result->fixed = std::move(fixed);
      return status;
    }
    check_out_bytes(out, fixed.data(), fixed.size());
  }
  if (result->quiet) return status;

  put_out to_out(out);
  check_doc doc;
  doc.to = &to_out;
  if (config.matrix) check_write_matrix(&doc, report, config.differ, out->eol);
  if (config.format == CHECK_FORMAT_JSON)
    check_write_json(&doc, report, config.version, out->eol);
  if (config.format == CHECK_FORMAT_SARIF)
    check_write_sarif(&doc, report, config.version, out->eol);
  if (check_out_flush_or_tell(out, err) != 0) status = CHECK_STATUS_FAILED;
  if (config.html != nullptr) {
    // The page is spooled as it is made, in a temporary file from its
    // first byte so that what it holds does not grow with the template
    // (what a failing file does not take stays in memory, so the page is
    // whole), then written into the named file as the shell's `>` writes
    // an output (its permissions, owner and links kept).
    plat_spool spool;
    spool.to_file();
    put_spool to_spool(&spool);
    check_doc page;
    page.to = &to_spool;
    check_write_html(&page, report, config.version);
    if (spool.write_file(config.html) != 0) {
      tell_file(err, config.html, plat_error_text());
      status = CHECK_STATUS_FAILED;
    }
  }
  if (row_file.error() != nullptr) {
    tell_file(err, "temporary file", row_file.error());
    status = CHECK_STATUS_FAILED;
  }
  return status;
}

}  // namespace

int check_session(const check_session_config& config,
                  check_source* source, check_out* out, check_out* err) {
  check_result told;
  if (!config.fix || config.in_place == nullptr)
    return check_template(config, source, out, err, &told);
  // The template is checked once for its fixes, rewritten, and checked
  // again: what is told is what is left in the new text.
  check_replay whole;
  whole.source = source;
  check_replay_hold(&whole);
  check_session_config again = config;
  again.fix = 0;
  again.in_place = nullptr;
  if (whole.failed)
    return check_template(again, &whole, out,
                          err, &told);
  check_session_config fixing = config;
  fixing.in_place = nullptr;
  fixing.run.explain = 0;
  fixing.run.names = 0;
  fixing.matrix = 0;
  fixing.html = nullptr;
  fixing.format = CHECK_FORMAT_TEXT;
  check_result fixes;
  fixes.quiet = true;
  if (check_template(fixing, &whole, out, err,
                     &fixes) == CHECK_STATUS_FAILED)
    return CHECK_STATUS_FAILED;
  std::string failed;
  if (fixes.fixed != whole.text &&
      check_fix_in_place(config.run.file_name, config.in_place, whole.text,
                         fixes.fixed, &failed) != 0) {
    tell_file(err, failed.c_str(), plat_error_text());
    return CHECK_STATUS_FAILED;
  }
  check_replay fixed;
  fixed.held = true;
  fixed.text = std::move(fixes.fixed);
  const int status = check_template(
      again, &fixed, out, err, &told);
  check_out_str(err, "qondel-check: ");
  check_out_str(err, config.run.file_name);
  check_out_str(err, ": ");
  check_out_number(err, fixes.applied, 0);
  check_out_str(err, fixes.applied == 1 ? " fix applied, " : " fixes applied, ");
  check_out_number(err, told.left, 0);
  check_out_str(err, told.left == 1 ? " finding left" : " findings left");
  check_out_eol(err);
  return status;
}
