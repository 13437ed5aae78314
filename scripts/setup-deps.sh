#!/usr/bin/env bash
# Installs what building and testing qondel needs on a Debian or Ubuntu
# machine: a C++17 compiler, CMake, make, GoogleTest and Python 3.
# Does nothing when everything is already there.  Writes nothing on
# standard output.  Installing needs root (or sudo): see scripts/need.sh.
set -euo pipefail
exec bash "$(dirname "$0")/need.sh" cmake g++ make python3 \
  /usr/include/gtest/gtest.h=libgtest-dev
