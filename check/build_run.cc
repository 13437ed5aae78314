/*
 * Sets up one build's run from a base configuration and the build's own names.
 */
#include "check/build_run.h"

void check_build_run_setup(check_build_run* run, const check_config& base,
                           int common, const check_build& build,
                           const check_build* spec, check_seen* seen) {
  run->names.assign(base.defs, base.defs + common);
  // These pointers point into the strings of build.names, so `build` must outlive the run and must
  // not change while the run is used.
  for (const std::string& name : build.names) run->names.push_back(name.c_str());
  run->config = base;
  // This must come after `names` is filled, because a later push_back could move the storage that
  // `defs` points into.
  run->config.defs = run->names.data();
  run->config.def_count = static_cast<int>(run->names.size());
  run->config.seen = seen;
  run->config.spec = spec;
}
