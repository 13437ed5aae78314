#!/usr/bin/env bash
# Builds QONDEL.COM and runs the golden cases on it inside DOSBox.
# Usage: .ci/dos.sh [BUILD_DIR]   (default build-dos)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-dos}

need=()
command -v dosbox >/dev/null || need+=(dosbox)
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-dos.cmake \
  -DQONDEL_WERROR=ON >/dev/null
cmake --build "$build"
echo "QONDEL.COM: $(stat -c %s "$build/QONDEL.COM") bytes"
python3 tests/dos/run_cases.py "$build/QONDEL.COM" tests/cases
