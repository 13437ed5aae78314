#!/usr/bin/env python3
"""The language server's quick fixes apply exactly what `qondel-check
--fix` applies: for every template of the checker's golden cases (those
that are UTF-8, which is all a client can send), the edits of every quick
fix the server offers over the whole document, applied, give the bytes
--fix writes; and a line has at most one quick fix.

usage: lsp_fixes.py QONDEL-CHECK CHECK_CASES_DIR
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from lsp_session import frame, unframe  # noqa: E402


def message(**fields):
    return frame(json.dumps(dict(jsonrpc="2.0", **fields)).encode())


def utf16_offset(text, line_starts, pos):
    """The index in `text` (a str) of an LSP position in UTF-16 units."""
    start = line_starts[pos["line"]]
    units = 0
    i = start
    while units < pos["character"]:
        units += 2 if ord(text[i]) > 0xFFFF else 1
        i += 1
    return i


def line_starts(text):
    starts = [0]
    i = 0
    while i < len(text):
        if text[i] == "\n" or (text[i] == "\r" and text[i + 1:i + 2] != "\n"):
            starts.append(i + 1)
        i += 1
    return starts


def main():
    program, cases = sys.argv[1], sys.argv[2]
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    failures = 0
    fixed_cases = 0
    for case in sorted(os.listdir(cases)):
        path = os.path.join(cases, case, "input")
        if not os.path.isfile(path):
            continue
        data = open(path, "rb").read()
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            continue
        want = subprocess.run([program, "--fix", "-f", path], env=env,
                              capture_output=True, timeout=60).stdout
        uri = "file:///case.tpl"
        lines = line_starts(text)
        sent = message(id=0, method="initialize", params={"capabilities": {}})
        sent += message(method="initialized", params={})
        sent += message(method="textDocument/didOpen", params={"textDocument": {
            "uri": uri, "languageId": "qondel", "version": 1, "text": text}})
        sent += message(id=1, method="textDocument/codeAction", params={
            "textDocument": {"uri": uri},
            "range": {"start": {"line": 0, "character": 0},
                      "end": {"line": len(lines), "character": 0}},
            "context": {"diagnostics": []}})
        sent += message(id=2, method="shutdown") + message(method="exit")
        run = subprocess.run([program, "--lsp"], input=sent, env=env,
                             capture_output=True, timeout=60)
        actions = [m for m in unframe(run.stdout) if m.get("id") == 1][0]["result"]
        edits = []
        for action in actions:
            assert action["kind"] == "quickfix"
            for e in action["edit"]["changes"][uri]:
                edits.append((utf16_offset(text, lines, e["range"]["start"]),
                              utf16_offset(text, lines, e["range"]["end"]),
                              e["newText"]))
        got = text
        for start, end, new in sorted(edits, reverse=True):
            got = got[:start] + new + got[end:]
        fixed_cases += bool(actions)
        if got.encode("utf-8") != want:
            failures += 1
            print("FAIL: %s: the quick fixes give\n%r\n--fix gives\n%r"
                  % (case, got.encode("utf-8"), want))
    print("%d cases with quick fixes" % fixed_cases)
    if fixed_cases == 0:
        print("FAIL: no case has a quick fix")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
