// How the findings of several builds are told: the one policy of the
// command line's reports, the page and the language server.
#ifndef QONDEL_CHECK_TOLD_H_
#define QONDEL_CHECK_TOLD_H_

#include <string>
#include <vector>

#include "check/builds.h"
#include "check/report.h"

/// The findings of the runs of `builds` as they are told.  `all` holds each
/// run's findings with the build it was found in (from 1), or 0 for one
/// that every build together tells.  The same finding (its place, id,
/// message and notes) found in several builds is told once, at its first
/// place: with several builds it names the builds it holds in
/// (check_reported::build and check_finding::build for one of them,
/// check_finding::builds and ::build, "builds 1, 3", for some of them;
/// nothing for every build).  With one build nothing is named, and a
/// finding that follows the build's run keeps its build in
/// check_reported::build.
std::vector<check_reported> check_told(std::vector<check_reported> all,
                                       const std::vector<check_build>& builds);

/// "builds 1, 3", "builds 1-4, 6": the name of some of the builds, given in
/// order.
std::string check_builds_name(const std::vector<int>& builds);

#endif  // QONDEL_CHECK_TOLD_H_
