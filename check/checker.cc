// qondel-check's run of one template for one build: the follower
// (check/follow.h) reads the template through qondel's own loop, the rules
// (check/rules.h) make records of what they find, and the listings
// (check/listings.h) write --explain's rows and --names' list.
#include "check/checker.h"

#include <string.h>

#include <memory>
#include <vector>

#include "check/follow.h"
#include "check/listings.h"
#include "cond/cond.h"
#include "cond/reader.h"
#include "text/filter_runs.h"
#include "text/scan.h"

namespace {

// Input storage: a read of 64 KiB and a whole piece carried over.
const size_t kInStorage = 64 * 1024 + 2 * LINE_SIZE;

}  // namespace

int check_run(const check_config& config, const check_source& source,
              check_out* out, check_sink sink, check_out* err) {
  cond_state state;
  cond_init_tool(&state);
  check_listing listing(out, config.explain, config.names);
  check_follow follow(config, state, &listing, sink);
  follow.rules().define_names();
  raw_watch_start(&follow.watch_, source.read, source.why, source.ctx);
  std::vector<unsigned char> in_storage(kInStorage);
  text_in in;
  text_in_open(&in, raw_watch_read, raw_watch_why, &follow.watch_,
               in_storage.data(), in_storage.size());
  // qondel's own loop, its output discarded; the follower watches each
  // piece and run it decides.  (The loop takes its watcher as a type of
  // its own, so that qondel's loop has no call through a pointer.)
  struct watcher {
    check_follow* follow;
    void operator()(const char* piece, size_t size, cond_outcome o,
                    const cond_directive& d) const {
      follow->piece(piece, size, o, d);
    }
    bool runs() const { return follow->runs(); }
    void run(const unsigned char* text, size_t n, int written) const {
      follow->run(text, n, written);
    }
  };
  filter_runs_watched(&in, nullptr, &state, watcher{&follow});
  follow.finish(in.error == nullptr);

  int status = follow.rules().reported() != 0 ? CHECK_STATUS_FOUND
                                              : CHECK_STATUS_CLEAN;
  if (check_out_flush_or_tell(out, err) != 0) status = CHECK_STATUS_FAILED;
  if (in.error != nullptr) {
    check_out_str(err, "qondel-check: ");
    check_out_str(err, config.file_name);
    check_out_str(err, ": ");
    check_out_str(err, in.error);
    check_out_eol(err);
    status = CHECK_STATUS_FAILED;
  }
  return status;
}

namespace {

// One build of a one-pass run: its filter state and name table, and what
// follows it.
struct build_run {
  build_run(const check_config& config, check_out* out, check_sink sink)
      : listing(out, 0, 0), follow(config, state, &listing, sink) {}
  cond_state state;
  check_listing listing;
  check_follow follow;
  unsigned char names[COND_MAX_NAMES][COND_ENTRY_SIZE];
};

}  // namespace

int check_run_builds(const check_config* configs, const check_sink* sinks,
                     size_t builds, const check_source& source,
                     check_enter enter, check_settled settled,
                     check_out* err) {
  // Nothing is listed: the listings write to no stream.
  check_out none;
  check_out_open(&none, nullptr, nullptr, nullptr, 0, "\n");
  std::vector<std::unique_ptr<build_run>> run;
  for (size_t b = 0; b < builds; ++b) {
    run.emplace_back(new build_run(configs[b], &none, sinks[b]));
    build_run& r = *run.back();
    cond_init_tool(&r.state);
    enter.enter(enter.ctx, b, true, nullptr, 0);
    // Each build defines its names in the filter's one table, as qondel
    // does, and keeps the table to put back before it decides.
    r.follow.rules().define_names();
    memcpy(r.names, cond_names, sizeof r.names);
  }
  // The raw bytes pass every build's watch in turn on their way in.
  raw_watch_start(&run[0]->follow.watch_, source.read, source.why, source.ctx);
  // Every other build's watch takes what the first one finds, rather than
  // looking at the same bytes again.
  for (size_t b = 1; b < builds; ++b)
    raw_watch_start_copy(&run[b]->follow.watch_, &run[b - 1]->follow.watch_,
                         b == 1 ? raw_watch_read : raw_watch_copy_read);
  std::vector<unsigned char> in_storage(kInStorage);
  text_in in;
  text_in_open(&in, builds == 1 ? raw_watch_read : raw_watch_copy_read, raw_watch_why,
               &run[builds - 1]->follow.watch_, in_storage.data(), in_storage.size());
  // Whose names are in place.  Whose variables are in place is the
  // caller's to keep track of, as a line tests only the variables it names.
  size_t names_of = builds;
  auto take = [&](size_t b, bool env, const char* line, size_t size) {
    if (env) enter.enter(enter.ctx, b, env, line, size);
    if (names_of != b) {
      memcpy(cond_names, run[b]->names, sizeof run[b]->names);
      names_of = b;
    }
  };
  // qondel's loop (filter_runs_watched) with one filter state per build:
  // a run of plain lines is taken whole only where every build's state
  // answers for all of it.
  const unsigned char prefix = static_cast<unsigned char>(run[0]->state.prefix);
  std::vector<int> plain(builds);
  check_run_counts counts;
  const char* piece;
  size_t length;
  for (;;) {
    in.buf[in.hidden] = in.saved;
    const size_t held = in.end - in.pos;
    const unsigned char* const text = in.buf + in.pos;
    bool whole = held != 0 && text[0] != prefix && prefix != '\n';
    for (size_t b = 0; whole && b < builds; ++b) {
      whole = run[b]->follow.runs();
      if (whole) plain[b] = cond_plain_lines(&run[b]->state);
      whole = whole && plain[b] != -1;
    }
    if (whole) {
      const size_t n = scan_run(text, held, prefix);
      if (n != 0) {
        // The first build counts the run's lines; the others take its counts.
        counts.stretches.clear();
        counts.taking = false;
        for (size_t b = 0; b < builds; ++b) {
          take(b, false, nullptr, 0);
          run[b]->follow.run(text, n, plain[b], builds > 1 ? &counts : nullptr);
          counts.taking = true;
          counts.next = 0;
        }
        text_in_pass(&in, n);
        continue;
      }
    }
    if ((length = text_in_next(&in, &piece)) == 0) break;
    // A variable is tested only by a "$" condition, whose '$' is on its
    // line: the environment changes hands only for such a line.
    const bool variables = static_cast<unsigned char>(piece[0]) == prefix &&
                           memchr(piece, '$', length) != nullptr;
    for (size_t b = 0; b < builds; ++b) {
      take(b, variables, piece, length);
      cond_directive read;
      const cond_outcome outcome = cond_decide_read(piece, &run[b]->state, &read);
      run[b]->follow.piece(piece, length, outcome, read);
    }
    // After the directive line that closes the last open block of every
    // build, the records of what the builds saw are complete.
    if (settled.settled != nullptr && static_cast<unsigned char>(piece[0]) == prefix) {
      bool top = true;
      for (size_t b = 0; top && b < builds; ++b) top = run[b]->follow.at_top();
      if (top) settled.settled(settled.ctx);
    }
  }
  for (size_t b = 0; b < builds; ++b) {
    take(b, true, nullptr, 0);
    cond_finish(&run[b]->state);
    run[b]->follow.finish(in.error == nullptr);
  }
  if (in.error == nullptr) return CHECK_STATUS_CLEAN;
  check_out_str(err, "qondel-check: ");
  check_out_str(err, configs[0].file_name);
  check_out_str(err, ": ");
  check_out_str(err, in.error);
  check_out_eol(err);
  return CHECK_STATUS_FAILED;
}
