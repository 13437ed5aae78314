#include "check/replay.h"

#include <string.h>

#include <vector>

namespace {

// Bytes asked of the source at once while the template is read whole.
const size_t kReadBlock = 64 * 1024;

long replay_read(void* ctx, unsigned char* buf, size_t size) {
  check_replay* t = static_cast<check_replay*>(ctx);
  if (!t->held) {
    const long got = t->source.read(t->source.ctx, buf, size);
    if (got < 0) {
      t->failed = true;
      t->why = t->source.why(t->source.ctx);
    }
    return got;
  }
  const size_t left = t->text.size() - t->pos;
  if (left == 0) return t->failed ? -1 : 0;
  const size_t n = size < left ? size : left;
  memcpy(buf, t->text.data() + t->pos, n);
  t->pos += n;
  return static_cast<long>(n);
}

const char* replay_why(void* ctx) {
  return static_cast<check_replay*>(ctx)->why.c_str();
}

}  // namespace

void check_replay_hold(check_replay* t) {
  std::vector<unsigned char> block(kReadBlock);
  for (;;) {
    const long got = t->source.read(t->source.ctx, block.data(), block.size());
    if (got <= 0) {
      t->failed = got < 0;
      if (t->failed) t->why = t->source.why(t->source.ctx);
      break;
    }
    t->text.append(reinterpret_cast<const char*>(block.data()),
                   static_cast<size_t>(got));
  }
  t->held = true;
}

check_source check_replay_source(check_replay* t) {
  return check_source{replay_read, replay_why, t};
}
