#!/usr/bin/env python3
"""Parses every source of a build with clang (-fsyntax-only), using the flags
of that build's compile_commands.json.

The tests build with GCC, and the fuzz targets with clang; GCC accepts some
code that C++17 forbids and clang refuses (a lambda capturing a structured
binding, for one), and clang warns where GCC is silent (an ignored result of
a [[nodiscard]] virtual call, a hidden overload); with the build's -Werror
those would stop the fuzz build. Parsing alone catches both at a fraction of
the cost of a second build.

    scripts/clang-syntax-check.py build/debug [-j N] [path part...]
"""
import argparse
import json
import os
import shlex
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# Options that only mean something to the compiler that wrote the database,
# or to making an object file.
DROPPED = {"-c", "-MD", "-MMD"}
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}


def clang_arguments(entry, clang):
    args = entry.get("arguments") or shlex.split(entry["command"])
    # the compiler, after a launcher when there is one
    args = args[1:]
    if args and not args[0].startswith("-") and os.path.basename(args[0]) in ("c++", "g++", "cc", "gcc"):
        args = args[1:]
    out = [clang if entry["file"].endswith((".cpp", ".cc", ".cxx")) else clang[:-2]]
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in DROPPED:
            continue
        if a in DROPPED_WITH_VALUE:
            skip = True
            continue
        out.append(a)
    return out + ["-fsyntax-only"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("-j", type=int, default=os.cpu_count() or 2)
    parser.add_argument("only", nargs="*", help="check only sources whose path contains one of these")
    options = parser.parse_intermixed_args()

    clang = shutil.which("clang++")
    if clang is None or shutil.which("clang") is None:
        print("clang++ is not installed: the clang syntax check is skipped")
        return 0

    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(options.build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if os.path.abspath(e["file"]).startswith(source + os.sep)
                   and not os.path.abspath(e["file"]).startswith(os.path.abspath(options.build) + os.sep)]

    if options.only:
        entries = [e for e in entries if any(o in e["file"] for o in options.only)]

    def check(entry):
        result = subprocess.run(clang_arguments(entry, clang), cwd=entry["directory"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return entry["file"], result.returncode, result.stdout

    failed = 0
    with ThreadPoolExecutor(max_workers=max(1, options.j)) as pool:
        for name, code, output in pool.map(check, entries):
            if code != 0:
                failed += 1
                sys.stdout.write(output)
                print("clang refuses %s" % os.path.relpath(name, source))
    print("clang syntax check: %d sources, %d refused" % (len(entries), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
