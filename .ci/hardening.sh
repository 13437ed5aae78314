#!/usr/bin/env bash
# The whole test suite in a debug build (the filter's invariant assertions
# on) under AddressSanitizer and UndefinedBehaviorSanitizer, then every
# end-to-end case once under valgrind.
# Usage: .ci/hardening.sh [BUILD_DIR] [VALGRIND_BUILD_DIR]
#        (default build-hard and build-valgrind)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-hard}
vgbuild=${2:-build-valgrind}

bash scripts/need.sh cmake g++ python3 valgrind \
  /usr/include/gtest/gtest.h=libgtest-dev

echo "== debug build under the sanitizers: the whole suite"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQONDEL_SANITIZE=ON \
  -DQONDEL_WERROR=ON >/dev/null
cmake --build "$build"
# The assertions must really be on: the death test runs only without NDEBUG.
"$build/tests/hardening/qondel_hardening_unit" \
  --gtest_filter='HostileDeathTest.*' >"$build/death.log" 2>&1 ||
  { cat "$build/death.log"; exit 1; }
if grep -q SKIPPED "$build/death.log"; then
  echo "the debug build has no invariant assertions (NDEBUG set)" >&2
  exit 1
fi
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$build" --output-on-failure

echo "== end-to-end cases under valgrind"
cmake -S . -B "$vgbuild" -DCMAKE_BUILD_TYPE=Debug -DQONDEL_TESTS=OFF \
  -DQONDEL_WERROR=ON >/dev/null
cmake --build "$vgbuild" --target qondel
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# run_case.py gives the program only the case's environment: the wrapper
# names everything by its full path.  No shell stands between the case and
# qondel, as a shell drops variables whose names are no shell names (such
# as "!X"): the wrapper is a small program, and Debian's valgrind, a shell
# script that only adds debug paths, is passed by for the one it runs.
valgrind=$(command -v valgrind.bin || command -v valgrind)
wrapper="$logs/qondel-under-valgrind"
# The wrapper opens the log itself, above the standard streams: a log file
# that valgrind opened would take the place of a closed standard input.
cat >"$logs/wrapper.cc" <<WRAP
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <string>
#include <vector>
int main(int argc, char** argv) {
  const std::string log =
      "$logs/valgrind." + std::to_string(getpid()) + ".log";
  const int opened = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int fd = opened < 0 ? -1 : fcntl(opened, F_DUPFD, 10);
  if (fd < 0) {
    perror(log.c_str());
    return 127;
  }
  close(opened);
  const std::string log_fd = "--log-fd=" + std::to_string(fd);
  std::vector<const char*> args = {
      "$valgrind", "-q", "--error-exitcode=99", "--leak-check=full",
      "--errors-for-leak-kinds=all", log_fd.c_str(),
      "$(realpath "$vgbuild/qondel")"};
  for (int i = 1; i <= argc; ++i) args.push_back(argv[i]);
  execv(args[0], const_cast<char**>(args.data()));
  return 127;
}
WRAP
g++ -o "$wrapper" "$logs/wrapper.cc"
passed=0
failed=0
for case in tests/cases/*/; do
  if python3 tests/run_case.py "$wrapper" "$case"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
for log in "$logs"/valgrind.*.log; do
  if [ -s "$log" ]; then
    cat "$log"
    failed=$((failed + 1))
  fi
done
echo "valgrind: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
