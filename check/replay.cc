/*
 * Hands a run the template either straight from the source or, after check_replay_hold, from the
 * held copy. A source failure is kept, so each replay of a held copy ends with -1 after its bytes.
 */
#include "check/replay.h"

#include <string.h>

#include <vector>

namespace {

// Bytes asked of the source at once while the template is read whole.
const size_t kReadBlock = 64 * 1024;

}  // namespace

long check_replay::read(unsigned char* buf, size_t size) {
  if (!held) {
    const long got = source->read(buf, size);
    // Kept so that why() still answers with the source's reason.
    if (got < 0) {
      failed = true;
      error = source->why();
    }
    return got;
  }
  const size_t left = text.size() - pos;
  if (left == 0) return failed ? -1 : 0;
  const size_t n = size < left ? size : left;
  memcpy(buf, text.data() + pos, n);
  pos += n;
  return static_cast<long>(n);
}

void check_replay_hold(check_replay* t) {
  std::vector<unsigned char> block(kReadBlock);
  for (;;) {
    const long got = t->source->read(block.data(), block.size());
    if (got <= 0) {
      t->failed = got < 0;
      if (t->failed) t->error = t->source->why();
      break;
    }
    t->text.append(reinterpret_cast<const char*>(block.data()),
                   static_cast<size_t>(got));
  }
  t->held = true;
}
