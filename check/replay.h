// The template as each build's run reads it: straight from the source when
// there is one build, so that a template of any size is checked in the
// same little memory as qondel filters it; read whole once and replayed
// when there are several.
#ifndef QONDEL_CHECK_REPLAY_H_
#define QONDEL_CHECK_REPLAY_H_

#include <stddef.h>

#include <string>

#include "check/checker.h"

/// The template as a run reads it: from `source`, or replayed from `text`
/// from `pos` on when held.
struct check_replay : check_source {
  check_source* source = nullptr;
  bool held = false;    ///< replayed from `text`
  std::string text;
  size_t pos = 0;       ///< the next byte of `text` to hand out
  bool failed = false;  ///< the source failed (after `text`, when held)
  std::string error;    ///< why it failed

  long read(unsigned char* buf, size_t size) override;
  const char* why() override { return error.c_str(); }
};

/// Reads the whole template into `t`, to be replayed for each build.
void check_replay_hold(check_replay* t);

#endif  // QONDEL_CHECK_REPLAY_H_
