#!/usr/bin/env bash
# Builds QONDEL.COM and runs the golden cases on it inside DOSBox.
# Usage: .ci/dos.sh [BUILD_DIR]   (default build-dos)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-dos}

bash scripts/need.sh dosbox cmake g++ python3

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-dos.cmake \
  -DQONDEL_WERROR=ON >/dev/null
cmake --build "$build"
echo "QONDEL.COM: $(stat -c %s "$build/QONDEL.COM") bytes"
python3 tests/dos/run_cases.py "$build/QONDEL.COM" tests/cases
