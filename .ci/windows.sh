#!/usr/bin/env bash
# Builds qondel.exe with mingw-w64 and runs the golden cases on it under wine.
# Usage: .ci/windows.sh [BUILD_DIR]   (default build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}

need=()
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
# Both are needed: wine brings the wrapper, wine64 the 64-bit loader.
command -v wine >/dev/null || need+=(wine)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
command -v cmake >/dev/null || need+=(cmake)
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
fi

start=$SECONDS
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DQONDEL_WERROR=ON >/dev/null
cmake --build "$build"
dlls=$(x86_64-w64-mingw32-objdump -p "$build/qondel.exe" | sed -n 's/.*DLL Name: //p' | tr '\n' ' ')
echo "qondel.exe: $(stat -c %s "$build/qondel.exe") bytes, imports: $dlls"
# Statically linked: nothing but what every Windows has.
for dll in $dlls; do
  case "${dll,,}" in
    kernel32.dll|msvcrt.dll) ;;
    *) echo "qondel.exe needs $dll, which Windows does not ship" >&2; exit 1 ;;
  esac
done
echo "build: $((SECONDS - start)) s"

# What platform.h promises, on the Windows platform file, in a throwaway
# wine prefix.  (Windows cannot pass a variable with an empty name; the
# test asks for one all the same.)
cmake --build "$build" --target qondel_platform_test
prefix=$(mktemp -d /tmp/qondel-wine-XXXXXX)
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  QPT_SET=Yes QPT_EQ=B=x wine "$build/qondel_platform_test.exe" </dev/null
WINEPREFIX=$prefix wineserver -k || true
rm -rf "$prefix"

# The runner makes its own wine prefix under /tmp and removes it at the end.
start=$SECONDS
python3 tests/win/run_cases.py "$build/qondel.exe"
echo "wine golden run: $((SECONDS - start)) s"
