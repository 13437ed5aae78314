#!/usr/bin/env bash
# Installs on a Debian or Ubuntu machine what building qondel needs.
#
# usage: bash scripts/setup-deps.sh [--tool]
#   --tool  only what building the programs takes: a C++17 compiler, CMake,
#           make and the JSON header qondel-check's language server is built
#           with (configure with -DQONDEL_TESTS=OFF)
#   (none)  that and what the tests need too: GoogleTest, Python 3 and
#           Neovim, the real client the server's tests drive
# Does nothing when everything is already there.  Writes nothing on
# standard output.  Installing needs root (or sudo): see scripts/need.sh.
set -euo pipefail
tool=(cmake g++ make /usr/include/nlohmann/json.hpp=nlohmann-json3-dev)
case "${1-}" in
  --tool) exec bash "$(dirname "$0")/need.sh" "${tool[@]}" ;;
  "") exec bash "$(dirname "$0")/need.sh" "${tool[@]}" python3 \
        /usr/include/gtest/gtest.h=libgtest-dev nvim=neovim ;;
  *) echo "usage: bash scripts/setup-deps.sh [--tool]" >&2; exit 2 ;;
esac
