#!/usr/bin/env bash
# Packages the editor extension (editors/vscode) as a .vsix with @vscode/vsce
# from npm, at the versions package-lock.json pins:
#   bash scripts/vsix.sh [DIR]        (default dist/)
# writes DIR/qondel-templates-VERSION.vsix.  Installs Node.js and npm from
# Debian's packages when they are missing.
set -euo pipefail
bash "$(dirname "$0")/need.sh" node=nodejs npm
cd "$(dirname "$0")/.."
out=${1:-dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd editors/vscode
version=$(node -p 'require("./package.json").version')
npm ci --no-audit --no-fund >&2
npx vsce package --allow-missing-repository -o "$out/qondel-templates-$version.vsix" >&2
echo "$out/qondel-templates-$version.vsix"
