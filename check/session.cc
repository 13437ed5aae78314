#include "check/session.h"

#include <assert.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>

#include "check/report.h"
#include "cond/internal.h"
#include "platform/platform.h"

namespace {

// Bytes asked of the source at once while the template is read whole.
const size_t kReadBlock = 64 * 1024;

// The template, read once and handed to each build's run.
struct held_input {
  std::string text;
  size_t pos = 0;
  bool failed = false;  // the source failed after `text`
  std::string why;
};

held_input held;

long held_read(unsigned char* buf, size_t size) {
  const size_t left = held.text.size() - held.pos;
  if (left == 0) return held.failed ? -1 : 0;
  const size_t n = size < left ? size : left;
  memcpy(buf, held.text.data() + held.pos, n);
  held.pos += n;
  return static_cast<long>(n);
}

const char* held_why() { return held.why.c_str(); }

void hold(raw_read_fn read, error_text_fn why) {
  held = held_input();
  static unsigned char block[kReadBlock];
  for (;;) {
    const long got = read(block, sizeof block);
    if (got <= 0) {
      held.failed = got < 0;
      if (held.failed) held.why = why();
      return;
    }
    held.text.append(reinterpret_cast<const char*>(block),
                     static_cast<size_t>(got));
  }
}

// Takes each run's pieces and findings: writes the messages, and keeps the
// rows and findings when a listing, page or report needs them.
class SessionSink : public check_sink {
 public:
  SessionSink(const check_session_config& config, check_report* report,
              check_out* err, bool keep_rows)
      : config_(config), report_(report), err_(err), keep_rows_(keep_rows) {}

  void start_build(int build) {
    build_ = build;
    row_ = 0;
    depth_ = 0;
  }

  void piece(unsigned long line, const char* p, size_t size, char mark,
             int depth) override {
    check_tally& t = report_->tallies[static_cast<size_t>(build_ - 1)];
    ++(mark == '+' ? t.written : mark == '-' ? t.dropped : t.consumed);
    if (keep_rows_) {
      if (build_ == 1) {
        // Shown inside the blocks around it: an "if" outside the block it
        // opens, an "else" at the level of its "if".
        int shown = depth < depth_ ? depth : depth_;
        if (mark == '=' && depth == depth_ && shown > 0) --shown;
        const size_t n = size > 0 && p[size - 1] == '\n' ? size - 1 : size;
        report_->rows.push_back(
            check_row{line, std::string(p, n), std::string(), shown, false});
      }
      // Every build reads the same pieces.
      assert(row_ < report_->rows.size());
      check_row& r = report_->rows[row_++];
      r.marks += mark;
      r.directive = r.directive || mark == '=';
    }
    depth_ = depth;
  }

  void finding(const check_finding& found) override {
    ++report_->tallies[static_cast<size_t>(build_ - 1)].findings;
    check_finding f = found;
    const bool per_build = check_id_follows_run(f.id);
    if (per_build) {
      f.build = build_;
    } else {
      // Told once, whichever builds it occurs in.
      f.build = 0;
      std::string key;
      check_append_number(&key, f.line);
      key += ':';
      check_append_number(&key, f.column);
      key += ':';
      key += check_id_name(f.id);
      key += ':';
      key += f.message;
      if (!told_.insert(key).second) return;
    }
    if (config_.format == CHECK_FORMAT_TEXT) {
      std::string text;
      const bool tag = per_build && config_.builds.size() > 1;
      check_format_finding(
          &text, config_.run.file_name, f,
          tag ? &report_->builds[static_cast<size_t>(build_ - 1)] : nullptr,
          err_->eol);
      check_out_bytes(err_, text.data(), text.size());
    }
    report_->findings.push_back(f);
  }

 private:
  const check_session_config& config_;
  check_report* report_;
  check_out* err_;
  bool keep_rows_;
  int build_ = 1;
  size_t row_ = 0;
  int depth_ = 0;
  std::set<std::string> told_;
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

// Writes `text` to the file at `path`.  Returns 0, or -1 with why in
// `*why`.
int write_file(const char* path, const std::string& text, const char** why) {
  FILE* f = fopen(path, "wb");
  if (f == nullptr) {
    *why = strerror(errno);
    return -1;
  }
  const bool wrote = fwrite(text.data(), 1, text.size(), f) == text.size();
  const int saved = errno;
  if (fclose(f) != 0 || !wrote) {
    *why = strerror(wrote ? errno : saved);
    return -1;
  }
  return 0;
}

}  // namespace

int check_session(const check_session_config& config, raw_read_fn read,
                  error_text_fn why, check_out* out, check_out* err) {
  hold(read, why);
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
  report.tallies.resize(report.builds.size());
  const bool keep_rows = config.matrix || config.html != nullptr ||
                         config.format != CHECK_FORMAT_TEXT;
  SessionSink sink(config, &report, err, keep_rows);

  int status = CHECK_STATUS_CLEAN;
  const char* read_error = nullptr;
  for (size_t b = 0; b < report.builds.size(); ++b) {
    const check_build& build = report.builds[b];
    std::vector<const char*> names(config.run.defs, config.run.defs + common);
    for (const std::string& name : build.names) names.push_back(name.c_str());
    check_config run = config.run;
    run.defs = names.data();
    run.def_count = static_cast<int>(names.size());
    run.build = static_cast<int>(b + 1);
    if (report.builds.size() > 1 && (run.explain || run.names)) {
      std::string head;
      check_append_build(&head, run.build, build);
      check_out_bytes(out, head.data(), head.size());
      check_out_eol(out);
    }
    std::vector<check_saved_env> saved;
    if (check_build_enter(build, &saved) != 0) {
      const check_saved_env& failed = saved.back();
      tell(err, "cannot set the variable", failed.name.c_str(),
           "the system refused it");
      check_build_leave(&saved);
      status = CHECK_STATUS_FAILED;
      break;
    }
    cond_names_clear();
    held.pos = 0;
    sink.start_build(run.build);
    read_error = check_one(run, held_read, held_why, out, &sink);
    check_build_leave(&saved);
  }
  if (status == CHECK_STATUS_CLEAN && !report.findings.empty())
    status = CHECK_STATUS_FOUND;

  std::string doc;
  if (config.matrix) check_write_matrix(&doc, report, config.differ, out->eol);
  if (config.format == CHECK_FORMAT_JSON)
    check_write_json(&doc, report, config.version, out->eol);
  if (config.format == CHECK_FORMAT_SARIF)
    check_write_sarif(&doc, report, config.version, out->eol);
  check_out_bytes(out, doc.data(), doc.size());
  if (check_out_flush_or_tell(out, err) != 0) status = CHECK_STATUS_FAILED;
  if (config.html != nullptr) {
    std::string page;
    check_write_html(&page, report, config.version);
    const char* failure;
    if (write_file(config.html, page, &failure) != 0) {
      tell(err, "cannot write", config.html, failure);
      status = CHECK_STATUS_FAILED;
    }
  }
  if (read_error != nullptr) {
    check_out_str(err, "qondel-check: read error: ");
    check_out_str(err, read_error);
    check_out_eol(err);
    status = CHECK_STATUS_FAILED;
  }
  check_out_flush(err);
  return status;
}
