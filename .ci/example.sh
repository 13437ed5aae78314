#!/usr/bin/env bash
# The example template makes makefiles that GNU make runs: for three builds
# (debug with gcc, release with clang, NOTEST with the default cc) qondel
# makes the makefile, CR LF line ends and all, in a scratch copy of
# examples/, and make builds the sample program and runs its self-test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/need.sh cmake g++ make gcc clang
cmake -S . -B build >/dev/null
cmake --build build --target qondel >/dev/null
qondel=$PWD/build/qondel

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "example: $*" >&2; exit 1; }

# example NAME CC ENV... -- NAME...: makes the makefile with that
# environment and those names, then runs make and make check on it; CC is
# the compiler the made makefile must call.
example() {
  local name=$1 cc=$2
  shift 2
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  echo "-- $name: ${env[*]} qondel $*"
  local dir=$scratch/$name
  cp -r examples "$dir"
  env -u COMPILER -u NOTEST ${env[@]+"${env[@]}"} "$qondel" "$@" \
    <"$dir/makefile.tpl" >"$dir/Makefile"
  # The made makefile keeps qondel's CR LF line ends: GNU make reads them.
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); sys.exit(not d or d.count(b"\n") != d.count(b"\r\n"))' \
    "$dir/Makefile" || fail "$name: the made Makefile is not CR LF text"
  local log=$scratch/$name.log
  (cd "$dir" && env -u COMPILER -u NOTEST make) >"$log" 2>&1 ||
    { cat "$log" >&2; fail "$name: make failed"; }
  cat "$log"
  grep -q "^$cc " "$log" || fail "$name: make did not compile with $cc"
  # 'all' runs the self-test unless NOTEST was set.
  if printf '%s\n' ${env[@]+"${env[@]}"} | grep -q '^NOTEST='; then
    ! grep -q 'self-test passed' "$log" || fail "$name: NOTEST, yet make ran the self-test"
  else
    grep -q 'self-test passed' "$log" || fail "$name: make ran no self-test"
  fi
  (cd "$dir" && env -u COMPILER -u NOTEST make check) >"$log" 2>&1 ||
    { cat "$log" >&2; fail "$name: make check failed"; }
  cat "$log"
  grep -q 'self-test passed' "$log" || fail "$name: make check ran no self-test"
}

example debug-gcc gcc COMPILER=gcc -- DEBUG
example release-clang clang COMPILER=clang --
example notest-cc cc NOTEST=1 --
echo "example: every made makefile builds the program and passes its check"
