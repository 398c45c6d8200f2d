#!/usr/bin/env python3
"""Parses every source of a build with clang (-fsyntax-only), using the flags
of that build's compile_commands.json.

The tests build with GCC, and the fuzz targets with clang; GCC accepts some
code that C++17 forbids and clang refuses (a lambda capturing a structured
binding, for one), and clang warns where GCC is silent (an ignored result of
a [[nodiscard]] virtual call, a hidden overload); with the build's -Werror
those would stop the fuzz build. Parsing alone catches both at a fraction of
the cost of a second build.

Sources that passed are remembered in the build folder with the clang
arguments and the size and time of every file they were built from (as the
build's own dependency records list them), so a later run parses again only
what changed since.

    scripts/clang-syntax-check.py build/debug [-j N] [path part...]
"""
import argparse
import hashlib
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


CACHE_NAME = "clang-syntax-check.passed"


def build_dependencies(build):
    """Each source's files (itself first) from ninja's dependency records,
    keyed by the absolute path of the source; empty when ninja is missing."""
    build = os.path.abspath(build)
    ninja = shutil.which("ninja")
    if ninja is None or not os.path.exists(os.path.join(build, ".ninja_deps")):
        return {}
    result = subprocess.run([ninja, "-C", build, "-t", "deps"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    if result.returncode != 0:
        return {}
    deps = {}
    current = None
    for line in result.stdout.splitlines():
        if not line.startswith(" "):
            current = None
            continue
        path = os.path.normpath(os.path.join(build, line.strip()))
        if current is None:
            current = deps.setdefault(path, [])
        current.append(path)
    return deps


_stamps = {}


def stamp(path):
    """A file's size and modification time (None when it is gone), asked once."""
    if path not in _stamps:
        try:
            st = os.stat(path)
            _stamps[path] = "%s\0%d\0%d" % (path, st.st_size, st.st_mtime_ns)
        except OSError:
            _stamps[path] = None
    return _stamps[path]


def fingerprint(arguments, files):
    """The arguments and each file's size and modification time; None when a
    file is gone."""
    digest = hashlib.sha256("\0".join(arguments).encode())
    for f in files:
        s = stamp(f)
        if s is None:
            return None
        digest.update(("\0" + s).encode())
    return digest.hexdigest()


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

    cache_path = os.path.join(options.build, CACHE_NAME)
    try:
        with open(cache_path) as f:
            passed = json.load(f)
    except (OSError, ValueError):
        passed = {}
    dependencies = build_dependencies(options.build)

    def key(entry):
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        files = dependencies.get(path)
        # without the build's records a source cannot be known unchanged
        if not files:
            return path, None
        return path, fingerprint(clang_arguments(entry, clang), files)

    keys = [key(e) for e in entries]
    todo = [(e, k) for e, k in zip(entries, keys) if k[1] is None or passed.get(k[0]) != k[1]]

    def check(item):
        entry, _ = item
        result = subprocess.run(clang_arguments(entry, clang), cwd=entry["directory"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return item, result.returncode, result.stdout

    failed = 0
    with ThreadPoolExecutor(max_workers=max(1, options.j)) as pool:
        for (entry, (path, fp)), code, output in pool.map(check, todo):
            if code != 0:
                failed += 1
                passed.pop(path, None)
                sys.stdout.write(output)
                print("clang refuses %s" % os.path.relpath(entry["file"], source))
            elif fp is not None:
                passed[path] = fp

    try:
        with open(cache_path + ".new", "w") as f:
            json.dump(passed, f)
        os.replace(cache_path + ".new", cache_path)
    except OSError:
        pass
    print("clang syntax check: %d sources, %d parsed, %d unchanged since they passed, %d refused"
          % (len(entries), len(todo), len(entries) - len(todo), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
