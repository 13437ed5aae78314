#!/usr/bin/env bash
# Builds qondel and its benchmarks, makes the corpus and prints the
# performance table: qondel and qondel-check against `limit` (the least work
# the job needs), `copy` (reading and writing alone), cat and unifdef, then
# the micro-benchmarks of the filter, and the language server's latency.
#
# usage: bench/run.sh [--mb N] [--rounds N] [--quick]
#   --mb N      corpus size in MB (2^20 bytes), default 64
#   --rounds N  interleaved rounds per command, default 15
#   --quick     only show that everything builds, runs and gives the right
#               output: few rounds, short micro-benchmarks (what CI runs)
# Installs what it needs from Debian's packages when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

mb=64
rounds=15
startup_rounds=301
hyperfine_runs=5
quick=0
while [ $# -gt 0 ]; do
  case "$1" in
    --mb) mb=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --quick) quick=1; rounds=3; startup_rounds=21; hyperfine_runs=2; shift ;;
    *) echo "usage: bench/run.sh [--mb N] [--rounds N] [--quick]" >&2; exit 2 ;;
  esac
done

bash scripts/need.sh cmake g++ make python3 hyperfine unifdef \
  /usr/include/benchmark/benchmark.h=libbenchmark-dev

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQONDEL_BENCH=ON \
  -DQONDEL_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 >/dev/null

# The corpus lives on /tmp and is made again only when it is missing or the
# generator changed.  corpus_for MB [SUFFIX GENERATOR-OPTION...]
corpus_for() {
  local dir=/tmp/qondel-bench/$1MB${2:-}
  if [ ! -e "$dir/run.json" ] || [ bench/gen_corpus.py -nt "$dir/run.json" ]; then
    python3 bench/gen_corpus.py "$dir" --mb "$1" "${@:3}" >&2
  fi
  echo "$dir"
}
corpus=$(corpus_for "$mb")
dropped=$(corpus_for "$mb" -dropped --mostly-dropped)
small=$(corpus_for 1)

extra=()
[ "$quick" -eq 1 ] && extra+=(--quick)
python3 bench/measure.py --build "$build" --corpus "$corpus" \
  --dropped-corpus "$dropped" \
  --small-corpus "$small" --rounds "$rounds" \
  --startup-rounds "$startup_rounds" --hyperfine-runs "$hyperfine_runs" \
  --micro "${extra[@]}"

# qondel-check with several builds against one, on a 20 MB template (with
# --quick on the small corpus: CI only sees that it runs).
builds_mb=20
[ "$quick" -eq 1 ] && builds_mb=$mb
python3 bench/builds.py --check "$build/qondel-check" \
  --template "$(corpus_for "$builds_mb")/template.lf" --rounds "$rounds"

# The language server: from a changed 10,000-line template with 8 builds to
# its diagnostics and inactive regions.
if [ -x "$build/bench/lsp_latency" ]; then
  "$build/bench/lsp_latency" "$([ "$quick" -eq 1 ] && echo 20 || echo 200)"
fi
