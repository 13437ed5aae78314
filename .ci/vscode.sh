#!/usr/bin/env bash
# The editor extension (editors/vscode): its TextMate grammar held against
# the fixture templates with vscode-tmgrammar-test, and the extension
# packaged as a .vsix (scripts/vsix.sh), both from npm at the versions
# package-lock.json pins.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/need.sh node=nodejs npm
work=$(mktemp -d /tmp/qondel-vsix-XXXXXX)
trap 'rm -rf "$work"' EXIT
vsix=$(bash scripts/vsix.sh "$work")
(cd editors/vscode && npm ci --no-audit --no-fund >&2 &&
   npx --no-install vscode-tmgrammar-test 'test/*.tpl')
# The client is read by Node.js as VS Code will read it (VS Code itself
# does not run here).
node --check editors/vscode/extension.js
# The package holds the grammar, the client and its library.
unzip -l "$vsix" > "$work/files"
grep -q 'extension/syntaxes/qondel.tmLanguage.json' "$work/files"
grep -q 'extension/node_modules/vscode-languageclient/' "$work/files"
# ... its icon and its changelog, which the manifest and the marketplace name.
grep -q 'extension/images/icon.png' "$work/files"
grep -qi 'extension/changelog.md' "$work/files"
echo "vsix: $(basename "$vsix"), $(stat -c %s "$vsix") bytes"
