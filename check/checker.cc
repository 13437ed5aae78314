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

namespace {

// Input storage: a read of 64 KiB and a whole piece carried over.
const size_t kInStorage = 64 * 1024 + 2 * LINE_SIZE;

}  // namespace

int check_run(const check_config& config, check_source* source,
              check_out* out, check_sink* sink, check_out* err) {
  cond_state state;
  cond_init_tool(&state);
  check_listing listing(out, config.explain, config.names);
  check_follow follow(config, state, &listing, sink);
  follow.rules().define_names();
  raw_watch_start(&follow.watch_, source);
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

// What follows one build of a one-pass run as the loop decides for it: its
// follower, and the counts of a run of plain lines that the builds share
// (null with one build).
struct build_watch {
  check_follow* follow;
  check_run_counts* counts;
  bool first;  // the first build counts a run's lines; the others take them
  void operator()(const char* piece, size_t size, cond_outcome o,
                  const cond_directive& d) const {
    follow->piece(piece, size, o, d);
  }
  bool runs() const { return follow->runs(); }
  void run(const unsigned char* text, size_t n, int written) const {
    if (counts != nullptr) {
      if (first) counts->stretches.clear();
      counts->taking = !first;
      counts->next = 0;
    }
    follow->run(text, n, written, counts);
  }
};

// One build of a one-pass run: its filter state and name table, and what
// follows it.
struct build_run {
  build_run(const check_config& config, check_out* out, check_sink* sink)
      : listing(out, 0, 0), follow(config, state, &listing, sink) {}
  cond_state state;
  check_listing listing;
  check_follow follow;
  build_watch watch = {nullptr, nullptr, false};
  int plain = 0;
  unsigned char names[COND_MAX_NAMES][COND_ENTRY_SIZE];
};

// The builds as the loop (filter_runs_each) advances them: each build's
// names, and when a line may test a variable, its variables, are put in
// place before its turn.
struct build_turns {
  std::vector<std::unique_ptr<build_run>>& run;
  check_turns* turns;
  unsigned char prefix;
  size_t& names_of;  // whose names are in place
  size_t count() const { return run.size(); }
  cond_state* state(size_t b) const { return &run[b]->state; }
  build_watch& watch(size_t b) const { return run[b]->watch; }
  int& plain(size_t b) const { return run[b]->plain; }
  // Whose variables are in place is the caller's to keep track of, as a
  // line tests only the variables it names.
  void turn(size_t b, const char* piece, size_t length) {
    // A variable is tested only by a "$" condition, whose '$' is on its
    // line: the environment changes hands only for such a line.
    if (piece != nullptr && static_cast<unsigned char>(piece[0]) == prefix &&
        memchr(piece, '$', length) != nullptr)
      turns->enter(b, piece, length);
    put_names(b);
  }
  void put_names(size_t b) {
    if (names_of != b) {
      memcpy(cond_names, run[b]->names, sizeof run[b]->names);
      names_of = b;
    }
  }
  // After the directive line that closes the last open block of every
  // build, the records of what the builds saw are complete.
  void decided(const char* piece, size_t) const {
    if (static_cast<unsigned char>(piece[0]) != prefix) return;
    for (const std::unique_ptr<build_run>& r : run)
      if (!r->follow.at_top()) return;
    turns->settled();
  }
};

}  // namespace

int check_run_builds(const check_config* configs, check_sink* const* sinks,
                     size_t builds, check_source* source,
                     check_turns* turns, check_out* err) {
  // Nothing is listed: the listings write to no stream.
  check_out none;
  check_out_open(&none, nullptr, nullptr, nullptr, 0, "\n");
  std::vector<std::unique_ptr<build_run>> run;
  check_run_counts counts;
  for (size_t b = 0; b < builds; ++b) {
    run.emplace_back(new build_run(configs[b], &none, sinks[b]));
    build_run& r = *run.back();
    r.watch = build_watch{&r.follow, builds > 1 ? &counts : nullptr, b == 0};
    cond_init_tool(&r.state);
    turns->enter(b, nullptr, 0);
    // Each build defines its names in the filter's one table, as qondel
    // does, and keeps the table to put back before it decides.
    r.follow.rules().define_names();
    memcpy(r.names, cond_names, sizeof r.names);
  }
  // The raw bytes pass every build's watch in turn on their way in.
  raw_watch_start(&run[0]->follow.watch_, source);
  // Every other build's watch takes what the first one finds, rather than
  // looking at the same bytes again.
  for (size_t b = 1; b < builds; ++b)
    raw_watch_start_copy(&run[b]->follow.watch_, &run[b - 1]->follow.watch_,
                         b == 1 ? raw_watch_read : raw_watch_copy_read);
  std::vector<unsigned char> in_storage(kInStorage);
  text_in in;
  text_in_open(&in, builds == 1 ? raw_watch_read : raw_watch_copy_read, raw_watch_why,
               &run[builds - 1]->follow.watch_, in_storage.data(), in_storage.size());
  // qondel's loop with one filter state per build: a run of plain lines is
  // taken whole only where every build's state answers for all of it.
  size_t names_of = builds;
  build_turns each{run, turns, static_cast<unsigned char>(run[0]->state.prefix),
                   names_of};
  filter_runs_each(&in, nullptr, each);
  for (size_t b = 0; b < builds; ++b) {
    turns->enter(b, nullptr, 0);
    each.put_names(b);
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
