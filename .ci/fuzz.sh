#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for a bounded time, starting from
# its seed corpus in the tree.  Any crash, mismatch with the model, leak or
# slow input fails the run.  New inputs go to a scratch folder, not the tree.
# Usage: .ci/fuzz.sh [BUILD_DIR]   (default build-fuzz)
# FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
# Per input: far above what any input takes, low enough to call a hang one.
per_input_timeout=10
# Room for several pieces (1022 bytes each) in one input.
max_len=8192
rss_limit_mb=2048

# libFuzzer and the sanitizer runtimes come apart from clang: a probe
# build tells whether they are there.
needs=(clang++=clang cmake ninja=ninja-build)
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' \
  > "$probe/p.cc"
if ! command -v clang++ >/dev/null ||
   ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cc" -o "$probe/p" 2>/dev/null; then
  needs+=(-=clang -=libclang-rt-dev)
fi
bash scripts/need.sh "${needs[@]}"

# Everything under the sanitizers and libFuzzer's coverage; the module's
# invariant assertions stay on (no NDEBUG).
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" -DQONDEL_SANITIZE=ON \
  -DQONDEL_FUZZ=ON -DQONDEL_TESTS=OFF -DQONDEL_WERROR=ON >/dev/null
cmake --build "$build"

work=$(mktemp -d)
trap 'rm -rf "$probe" "$work"' EXIT
total=0
for target in pipeline wild conditions explain reduce; do
  echo "== fuzz $target for ${seconds}s"
  mkdir -p "$work/$target"
  # qondel-reduce's fuzzer reads the pipeline fuzzer's inputs: its seeds
  # are theirs.
  seeds="fuzz/corpus/$target"
  [ "$target" = reduce ] && seeds=fuzz/corpus/pipeline
  log="$work/$target.log"
  if ! "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" \
       -timeout="$per_input_timeout" -rss_limit_mb="$rss_limit_mb" \
       -max_len="$max_len" \
       -print_final_stats=1 -artifact_prefix="$work/" \
       "$work/$target" "$seeds" >"$log" 2>&1; then
    tail -60 "$log"
    for a in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$work"/slow-unit-*; do
      [ -e "$a" ] && { echo "input $a:"; od -c "$a" | head -20; }
    done
    echo "fuzz target $target failed" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$target: $runs executions, no failure"
  total=$((total + runs))
done
echo "fuzz: $total executions in all"

# qondel-merge against qondel: random makefile families from a seeded
# generator (fuzz/merge_fuzz.py), for the same bounded time, through the
# sanitized programs of this build.  FUZZ_SEED repeats a run.
merge_seed=${FUZZ_SEED:-$RANDOM}
echo "== merge fuzz for ${seconds}s, seed $merge_seed"
python3 fuzz/merge_fuzz.py "$build/qondel" "$build/qondel-merge" \
  --seed "$merge_seed" --seconds "$seconds"
