#!/usr/bin/env bash
# Builds qondel.exe (and the other programs) with mingw-w64 and runs the golden cases on it under wine.
# Usage: .ci/windows.sh [BUILD_DIR]   (default build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}

# Both wine packages are needed: wine brings the wrapper, wine64 the
# 64-bit loader.  The JSON header is the language server's, which the
# Windows qondel-check carries too.
bash scripts/need.sh x86_64-w64-mingw32-g++=g++-mingw-w64-x86-64 wine \
  /usr/include/nlohmann/json.hpp=nlohmann-json3-dev \
  /usr/lib/wine/wine64=wine64 cmake python3

start=$SECONDS
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DQONDEL_WERROR=ON >/dev/null
cmake --build "$build"
for exe in qondel.exe qondel-check.exe qondel-reduce.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$build/$exe" | sed -n 's/.*DLL Name: //p' | tr '\n' ' ')
  echo "$exe: $(stat -c %s "$build/$exe") bytes, imports: $dlls"
  # Statically linked: nothing but what every Windows has.
  for dll in $dlls; do
    case "${dll,,}" in
      kernel32.dll|msvcrt.dll) ;;
      *) echo "$exe needs $dll, which Windows does not ship" >&2; exit 1 ;;
    esac
  done
done
echo "build: $((SECONDS - start)) s"

# What platform.h promises, on the Windows platform file, in a throwaway
# wine prefix.  (Windows cannot pass a variable with an empty name; the
# test asks for one all the same.)
cmake --build "$build" --target qondel_platform_test
prefix=$(mktemp -d /tmp/qondel-wine-XXXXXX)
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  QPT_SET=Yes QPT_EQ=B=x QPT_WORK="Z:$prefix" \
  wine "$build/qondel_platform_test.exe" </dev/null
WINEPREFIX=$prefix wineserver -k || true
rm -rf "$prefix"

# The runner makes its own wine prefix under /tmp and removes it at the end.
start=$SECONDS
python3 tests/win/run_cases.py "$build/qondel.exe"
python3 tests/win/run_cases.py --crlf "$build/qondel-check.exe" tests/check-cases
echo "wine golden run: $((SECONDS - start)) s"
