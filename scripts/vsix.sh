#!/usr/bin/env bash
# Packages the editor extension (editors/vscode) as a .vsix with @vscode/vsce
# from npm, at the versions package-lock.json pins:
#   bash scripts/vsix.sh [DIR]        (default dist/)
# writes DIR/qondel-templates-VERSION.vsix and prints its path.  Installs
# Node.js and npm from Debian's packages when they are missing.
#
# The .vsix is byte for byte the same on every run from the same tree: the
# extension is packaged from a copy whose modes are fixed (owner-writable
# only), and vsce, given SOURCE_DATE_EPOCH, writes its entries sorted with
# that time.  SOURCE_DATE_EPOCH defaults to the time of the last commit (or
# the file SOURCE_DATE_EPOCH of the unpacked source tarball).
set -euo pipefail
bash "$(dirname "$0")/need.sh" node=nodejs npm
cd "$(dirname "$0")/.."
out=${1:-dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)
umask 022
# vsce sorts the entries by the locale's collation: fix the locale.
export LC_ALL=C TZ=UTC
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  elif [ -f SOURCE_DATE_EPOCH ]; then
    SOURCE_DATE_EPOCH=$(tr -d '\r\n' <SOURCE_DATE_EPOCH)
  fi
fi
case ${SOURCE_DATE_EPOCH:-} in
  '' | *[!0-9]*) echo "vsix: no SOURCE_DATE_EPOCH (seconds) and no git commit to take it from" >&2; exit 1 ;;
esac
export SOURCE_DATE_EPOCH

work=$(mktemp -d /tmp/qondel-vsix-XXXXXX)
trap 'rm -rf "$work"' EXIT
tar -C editors/vscode --exclude=./node_modules --exclude='*.vsix' -cf - . |
  tar -C "$work" -xf -
cd "$work"
version=$(node -p 'require("./package.json").version')
npm ci --no-audit --no-fund >&2
# The zip stores each file's mode: the same on any checkout and umask.
chmod -R u=rwX,go=rX .
# The README's picture is packaged with it and shown from the installed
# extension; there is no web site to point its link at.
npx vsce package --allow-missing-repository --no-rewrite-relative-links \
  -o "$out/qondel-templates-$version.vsix" >&2
echo "$out/qondel-templates-$version.vsix"
