#!/usr/bin/env bash
# Keeps the benchmarks working: builds them and runs the measuring script
# once on a 1 MB corpus.  The script checks every command's output byte for
# byte; the timings it prints are not judged here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/run.sh --mb 1 --quick
