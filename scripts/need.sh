#!/usr/bin/env bash
# Installs with apt-get the Debian or Ubuntu packages of whatever is missing,
# and does nothing when everything is there.  Every script of this project
# that needs a tool installs it through here.
#
# usage: bash scripts/need.sh WHAT[=PACKAGE] ...
#   WHAT     a command looked up on PATH, an absolute path that must exist,
#            or '-' when the caller has found the package missing itself
#   PACKAGE  the package that brings it; by default WHAT
#
# apt-get's output goes to standard error, so that the caller's standard
# output stays its own.  Installing needs root: as root apt-get runs
# directly, as anyone else through sudo, and without sudo the script prints
# the line for root to run and fails.
set -euo pipefail

missing=()
for pair in "$@"; do
  what=${pair%%=*}
  package=${pair#*=}
  case "$what" in
    -) missing+=("$package") ;;
    /*) [ -e "$what" ] || missing+=("$package") ;;
    *) command -v "$what" >/dev/null || missing+=("$package") ;;
  esac
done
[ ${#missing[@]} -gt 0 ] || exit 0

if ! command -v apt-get >/dev/null; then
  echo "missing: ${missing[*]}" >&2
  echo "There is no apt-get here: install them with this system's own" \
       "package manager, then run the command again." >&2
  exit 1
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    cat >&2 <<MSG
missing: ${missing[*]}
Installing packages needs root, and this machine has no sudo.  Have root
install them (for example in the shell that 'su -' opens):
  apt-get update && apt-get install -y ${missing[*]}
then run your command again as yourself.  Root installs the packages only:
a build made as root leaves files in build/ that you cannot overwrite.
MSG
    exit 1
  fi
  as_root=(sudo)
fi

echo "installing with apt-get: ${missing[*]}" >&2
${as_root[@]+"${as_root[@]}"} env DEBIAN_FRONTEND=noninteractive \
  apt-get update -qq >&2
${as_root[@]+"${as_root[@]}"} env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq "${missing[@]}" >&2
