// qondel-check's run of one template for one build: the follower
// (check/follow.h) reads the template through qondel's own loop, the rules
// (check/rules.h) make records of what they find, and the listings
// (check/listings.h) write --explain's rows and --names' list.
#include "check/checker.h"

#include <vector>

#include "check/follow.h"
#include "check/listings.h"
#include "cond/cond.h"
#include "text/filter_runs.h"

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
    void operator()(const char* piece, size_t size, cond_outcome o) const {
      follow->piece(piece, size, o);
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
