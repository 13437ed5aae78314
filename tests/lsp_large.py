#!/usr/bin/env python3
"""qondel-check's language server on a document of 100,000 lines: it
answers, its diagnostics and inactive regions are whole, and a hover on the
last line is right.

usage: lsp_large.py QONDEL-CHECK
"""
import json
import subprocess
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
from lsp_session import frame, unframe  # noqa: E402

LINES = 100_000


def message(**fields):
    return frame(json.dumps(dict(jsonrpc="2.0", **fields)).encode())


def main():
    program = sys.argv[1]
    # 10,000 blocks of ten lines; every other block opens a name no build
    # defines, and each tenth block ends with text after its !endif.
    lines = []
    for b in range(LINES // 10):
        name = "A" if b % 2 == 0 else "B"
        tail = " x" if b % 10 == 0 else ""
        lines += ["!ifdef %s" % name] + ["X%d = %d" % (b, i) for i in range(4)]
        lines += ["!else"] + ["Y = %d" % i for i in range(3)] + ["!endif" + tail]
    text = "\n".join(lines) + "\n"
    assert len(lines) == LINES
    uri = "file:///big.tpl"
    sent = message(id=0, method="initialize", params={
        "capabilities": {"textDocument": {"inactiveRegionsCapabilities": {
            "inactiveRegions": True}}},
        "initializationOptions": {"qondel": {"build": "A"}}})
    sent += message(method="initialized", params={})
    sent += message(method="textDocument/didOpen", params={"textDocument": {
        "uri": uri, "languageId": "qondel", "version": 1, "text": text}})
    sent += message(id=1, method="textDocument/hover", params={
        "textDocument": {"uri": uri},
        "position": {"line": LINES - 2, "character": 0}})
    sent += message(id=2, method="textDocument/foldingRange", params={
        "textDocument": {"uri": uri}})
    sent += message(id=3, method="shutdown")
    sent += message(method="exit")
    # Generous: only to catch a hang.
    run = subprocess.run([program, "--lsp"], input=sent, capture_output=True,
                         timeout=300)
    got = unframe(run.stdout)
    by_method = {m.get("method", m.get("id")): m for m in got}
    diagnostics = by_method["textDocument/publishDiagnostics"]["params"]["diagnostics"]
    regions = by_method["textDocument/inactiveRegions"]["params"]["regions"]
    hover = by_method[1]["result"]["contents"]["value"]
    folds = by_method[2]["result"]
    failures = []
    if run.returncode != 0:
        failures.append("status %d" % run.returncode)
    if len(diagnostics) != LINES // 100:
        failures.append("%d diagnostics, want %d" % (len(diagnostics), LINES // 100))
    if diagnostics and diagnostics[-1]["range"]["start"]["line"] != LINES - 10 * 10 + 9:
        failures.append("last diagnostic at %s" % diagnostics[-1]["range"])
    # Each block greys its else branch (A) or its first branch (B).
    if len(regions) != LINES // 10:
        failures.append("%d regions, want %d" % (len(regions), LINES // 10))
    if not hover.startswith("Line %d (build A): written" % (LINES - 1)):
        failures.append("hover: %s" % hover)
    if len(folds) != LINES // 10:
        failures.append("%d folds" % len(folds))
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
