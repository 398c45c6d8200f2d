#!/usr/bin/env python3
"""Peer for the MIDI file tests: an independent Standard MIDI File reader and
writer on Python's standard library alone.

  midi_peer.py dump <file>    prints the header and every event, one a line:
                              "header <format> <tracks> <division>", then
                              "<track> <absolute tick> <hex bytes>"; sysex
                              events print their status and data (no length)
  midi_peer.py write <file>   writes the reference file the tests expect
"""
import struct
import sys


def read_number(data, pos):
    value = 0
    for count in range(4):
        byte = data[pos]
        pos += 1
        value = (value << 7) | (byte & 0x7F)
        if byte < 0x80:
            return value, pos
    raise ValueError("variable-length number longer than four bytes")


def data_length(status):
    if status < 0xC0 or 0xE0 <= status < 0xF0:
        return 2
    if status < 0xE0:
        return 1
    return {0xF2: 2, 0xF3: 1}.get(status, 0)


def dump(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"MThd":
        raise ValueError("no MThd")
    length, fmt, ntracks, division = struct.unpack(">IHHH", data[4:14])
    print("header %d %d %d" % (fmt, ntracks, division))
    pos = 8 + length
    track = 0
    while pos + 8 <= len(data):
        cid = data[pos:pos + 4]
        (clen,) = struct.unpack(">I", data[pos + 4:pos + 8])
        body = data[pos + 8:pos + 8 + clen]
        if len(body) != clen:
            raise ValueError("chunk runs past the end of the file")
        pos += 8 + clen
        if cid != b"MTrk":
            continue
        p = 0
        tick = 0
        running = None
        ended = False
        while p < len(body):
            if ended:
                raise ValueError("events after the end of track")
            delta, p = read_number(body, p)
            tick += delta
            status = body[p]
            if status in (0xF0, 0xF7):
                n, q = read_number(body, p + 1)
                event = bytes([status]) + body[q:q + n]
                p = q + n
            elif status == 0xFF:
                n, q = read_number(body, p + 2)
                event = body[p:q + n]
                ended = body[p + 1] == 0x2F
                p = q + n
            else:
                if status < 0x80:
                    status = running
                    start = p
                else:
                    start = p + 1
                running = status
                n = data_length(status)
                event = bytes([status]) + body[start:start + n]
                if any(b >= 0x80 for b in event[1:]):
                    raise ValueError("data byte with the top bit set")
                p = start + n
            print("%d %d %s" % (track, tick, event.hex()))
        if not ended:
            raise ValueError("track without an end")
        track += 1


def number(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(groups))


def write(path):
    tempo = number(0) + b"\xff\x51\x03" + (400000).to_bytes(3, "big")
    name = number(0) + b"\xff\x03\x05Piano"
    end = number(0) + b"\xff\x2f\x00"
    track0 = tempo + name + number(192) + b"\xff\x51\x03" + (800000).to_bytes(3, "big") + end
    # notes with running status, a note-off as velocity 0, a sysex with its length
    track1 = (number(0) + b"\xc1\x05"
              + number(0) + b"\x91\x3c\x64"
              + number(96) + b"\x3c\x00"
              + number(0) + b"\x40\x50"
              + number(200) + b"\xf0" + number(4) + b"\x41\x10\x42\xf7"
              + number(16) + b"\x81\x40\x00"
              + number(0x3FFF) + b"\xb1\x07\x7f"
              + end)
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, 2, 96))
        for t in (track0, track1):
            f.write(b"MTrk" + struct.pack(">I", len(t)) + t)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
