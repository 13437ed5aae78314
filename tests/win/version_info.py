#!/usr/bin/env python3
"""Prints the version resource of a Windows program, one KEY=VALUE a line:

    FixedFileVersion=1.0.0.0
    FixedProductVersion=1.0.0.0
    FileVersion=1.0.0
    ...

(the numeric versions, then every string of every StringFileInfo table).
Exits 1 when the program holds no version resource.

usage: python3 tests/win/version_info.py PROGRAM.exe
"""
import struct
import sys


def read_node(data, at):
    """One VS_VERSIONINFO-style node at AT: (key, value bytes, is_text,
    children).  Every node is wLength, wValueLength, wType, a NUL-ended
    UTF-16 key, then its value and its children, each on a 4-byte
    boundary (the resource data starts on one in the file too)."""
    length, value_len, is_text = struct.unpack_from("<HHH", data, at)
    end = at + 6
    while data[end:end + 2] != b"\0\0":
        end += 2
    key = data[at + 6:end].decode("utf-16-le")
    value_at = (end + 2 + 3) & ~3
    value = data[value_at:value_at + value_len * (2 if is_text else 1)]
    children = []
    child = (value_at + len(value) + 3) & ~3
    while child < at + length:
        children.append(read_node(data, child))
        child = (child + struct.unpack_from("<H", data, child)[0] + 3) & ~3
    return key, value, is_text, children


def version(ms, ls):
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def main():
    data = open(sys.argv[1], "rb").read()
    key = "VS_VERSION_INFO\0".encode("utf-16-le")
    at = data.find(key)
    if at < 6:
        print(f"{sys.argv[1]}: no version resource", file=sys.stderr)
        return 1
    _, fixed, _, tables = read_node(data, at - 6)
    signature, _, file_ms, file_ls, product_ms, product_ls = \
        struct.unpack_from("<6I", fixed)
    if signature != 0xFEEF04BD:
        print(f"{sys.argv[1]}: the version resource has no fixed part",
              file=sys.stderr)
        return 1
    print("FixedFileVersion=" + version(file_ms, file_ls))
    print("FixedProductVersion=" + version(product_ms, product_ls))
    for name, _, _, languages in tables:
        if name != "StringFileInfo":
            continue
        for _, _, _, strings in languages:
            for key, value, _, _ in strings:
                print(f"{key}={value.decode('utf-16-le').rstrip(chr(0))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
