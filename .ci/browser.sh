#!/usr/bin/env bash
# What a person looks at, as a person sees it: qondel-check's page in
# headless Chromium (the DOM held against --matrix, a screenshot of each page
# kept in BUILD_DIR/artefacts/, the page valid HTML by tidy), and its SARIF
# log held against the SARIF 2.1.0 schema.  Installs Chromium, tidy and
# Debian's JSON Schema validator.
# Usage: .ci/browser.sh [BUILD_DIR]   (default build, as the README builds)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

bash scripts/setup-deps.sh
bash scripts/need.sh chromium tidy \
  /usr/lib/python3/dist-packages/jsonschema/__init__.py=python3-jsonschema

cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target qondel-check

echo "== the page in Chromium"
# Run here rather than through ctest, which counts a skip as a pass:
# with Chromium installed, a skip is a failure.
status=0
python3 tests/check_page.py "$build/qondel-check" "$build/artefacts" \
  tests/check-cases/three-builds tests/check-cases/example-builds \
  tests/check-cases/page-notes || status=$?
[ "$status" -eq 0 ] || { echo "the page test failed (status $status)" >&2; exit 1; }

echo "== the SARIF log against its schema"
# Debian's python3 reads Debian's python3-jsonschema, whatever python3
# comes first on PATH.
schema=../shared/formats/sarif-schema-2.1.0.json
out=$(/usr/bin/python3 tests/check_reports.py "$build/qondel-check" \
  tests/check-cases/three-builds "$schema")
echo "$out"
if [ -e "$schema" ] && ! grep -q 'fits the SARIF 2.1.0 schema' <<<"$out"; then
  echo "the SARIF log was not checked against the schema" >&2
  exit 1
fi
