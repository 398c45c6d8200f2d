#!/usr/bin/env python3
"""Peer check: zlib-format data written by our compressor must decompress
with Python's own zlib to the expected bytes.
Usage: gzip_peer_check.py <compressed file> <expected plain file>"""
import sys
import zlib

with open(sys.argv[1], "rb") as f:
    compressed = f.read()
with open(sys.argv[2], "rb") as f:
    expected = f.read()

if zlib.decompress(compressed) != expected:
    print("decompressed data differs", file=sys.stderr)
    sys.exit(1)
print("ok")
