#!/usr/bin/env python3
"""Runs one scripted session of qondel-check's language server.

usage: lsp_session.py [--update] QONDEL-CHECK CASE_DIR

CASE_DIR holds:
  in      the messages the client sends, one JSON value a line, each framed
          with its Content-Length; a line "raw: TEXT" is sent as TEXT with
          Python's string escapes read (\\r\\n ...) and no framing, and a
          line "file: NAME" sends, framed, the JSON of the file NAME in the
          case folder.  Blank lines and lines starting with '#' are skipped.
          "@ROOT@" stands for the case folder's file URI.
  out     the messages the server must send, one JSON value a line, in
          order (made with --update), the case folder's URI written
          "@ROOT@" and its path "@DIR@".
  status  the exit status the server must end with.
  env     optional: VAR=VALUE lines, the server's environment beside PATH.

Standard output must hold framed messages and nothing else.
"""
import codecs
import json
import os
import subprocess
import sys
import urllib.parse


def frame(body):
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def unframe(data):
    """The bodies of the framed messages in `data`; fails on anything else."""
    messages = []
    while data:
        head, sep, rest = data.partition(b"\r\n\r\n")
        if not sep:
            raise ValueError("bytes that are no message: %r" % data[:80])
        length = None
        for line in head.split(b"\r\n"):
            name, colon, value = line.partition(b":")
            if not colon:
                raise ValueError("a header line without a colon: %r" % line)
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        if length is None or len(rest) < length:
            raise ValueError("a message without its Content-Length bytes")
        messages.append(json.loads(rest[:length].decode("utf-8")))
        data = rest[length:]
    return messages


def canonical(message):
    return json.dumps(message, sort_keys=True, ensure_ascii=False)


def main():
    args = sys.argv[1:]
    update = args[:1] == ["--update"]
    if update:
        args = args[1:]
    program, case = os.path.abspath(args[0]), args[1]
    root = "file://" + urllib.parse.quote(os.path.abspath(case))
    sent = b""
    with open(os.path.join(case, "in"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            line = line.replace("@ROOT@", root)
            if line.startswith("raw: "):
                text = codecs.decode(line[5:], "unicode_escape")
                sent += text.encode("latin-1")
            elif line.startswith("file: "):
                with open(os.path.join(case, line[6:]), encoding="utf-8") as j:
                    body = j.read().replace("@ROOT@", root)
                sent += frame(json.dumps(json.loads(body)).encode("utf-8"))
            else:
                sent += frame(json.dumps(json.loads(line)).encode("utf-8"))
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    env_file = os.path.join(case, "env")
    if os.path.exists(env_file):
        with open(env_file, encoding="utf-8") as f:
            for line in f:
                if "=" in line:
                    name, value = line.rstrip("\n").split("=", 1)
                    env[name] = value
    # Generous: only to catch a hang.
    run = subprocess.run([program, "--lsp"], input=sent, capture_output=True,
                         env=env, cwd=case, timeout=120)
    try:
        got = [canonical(m) for m in unframe(run.stdout)]
    except ValueError as e:
        print("FAIL: standard output: %s" % e)
        return 1
    # The case folder's URI and path, wherever the tree stands.
    folder = os.path.abspath(case)
    got_text = "".join(m.replace(root, "@ROOT@").replace(folder, "@DIR@") + "\n"
                       for m in got)
    if update:
        with open(os.path.join(case, "out"), "w", encoding="utf-8") as f:
            f.write(got_text)
        with open(os.path.join(case, "status"), "w") as f:
            f.write("%d\n" % run.returncode)
        return 0
    with open(os.path.join(case, "out"), encoding="utf-8") as f:
        want_text = f.read()
    with open(os.path.join(case, "status")) as f:
        want_status = int(f.read())
    failed = False
    if got_text != want_text:
        want = want_text.splitlines()
        have = got_text.splitlines()
        for i in range(max(len(want), len(have))):
            w = want[i] if i < len(want) else "(nothing)"
            h = have[i] if i < len(have) else "(nothing)"
            if w != h:
                print("FAIL: message %d\n  want: %s\n  got:  %s" % (i + 1, w, h))
                failed = True
                break
    if run.returncode != want_status:
        print("FAIL: status %d, want %d" % (run.returncode, want_status))
        failed = True
    if run.stderr:
        sys.stdout.write("standard error:\n" + run.stderr.decode("utf-8", "replace"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
