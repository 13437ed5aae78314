#!/usr/bin/env bash
# Installs what building and testing qondel needs on a Debian or Ubuntu
# machine: a C++17 compiler, CMake, make, GoogleTest, Python 3, the JSON
# header qondel-check's language server is built with, and Neovim, the
# real client its tests drive.
# Does nothing when everything is already there.  Writes nothing on
# standard output.  Installing needs root (or sudo): see scripts/need.sh.
set -euo pipefail
exec bash "$(dirname "$0")/need.sh" cmake g++ make python3 \
  /usr/include/gtest/gtest.h=libgtest-dev \
  /usr/include/nlohmann/json.hpp=nlohmann-json3-dev nvim=neovim
