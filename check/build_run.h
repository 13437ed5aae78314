// One build's run, set up the one way every caller sets it up: the
// session's one-pass and per-build checks and the language server.
#ifndef QONDEL_CHECK_BUILD_RUN_H_
#define QONDEL_CHECK_BUILD_RUN_H_

#include <vector>

#include "check/builds.h"
#include "check/checker.h"

/// A build's run: its configuration and the names it points at.
struct check_build_run {
  std::vector<const char*> names;  ///< the common names, then the build's own
  check_config config;
  check_build_run() = default;
  // `config.defs` points into `names`.
  check_build_run(const check_build_run&) = delete;
  check_build_run& operator=(const check_build_run&) = delete;
};

/// Sets up `run` to check `build`: `base` gives the template's name, the
/// listings and the ignored findings, and its first `common` names are
/// defined in every build before the build's own.  `spec` is the build as
/// the user wrote it (for the hints about its words), or null when the
/// build was made from the command line's names; `seen` is the build's
/// record of what every build together judges.  The run's marks are left
/// to the caller.
void check_build_run_setup(check_build_run* run, const check_config& base,
                           int common, const check_build& build,
                           const check_build* spec, check_seen* seen);

#endif  // QONDEL_CHECK_BUILD_RUN_H_
