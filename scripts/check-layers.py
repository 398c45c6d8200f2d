#!/usr/bin/env python3
"""Fails when a source file includes a header from a layer it may not use.

Test support links every library, so a call into the wrong layer still links;
this check is what keeps the layers honest. Each folder lists the include
prefixes it may use; an include is matched by its longest prefix.

    scripts/check-layers.py [root]      exit status 0 when every include keeps the rules
"""

import os
import re
import sys

# The application folders lean on each other in both directions.
APP_FOLDERS = [
    "model", "playback", "playback/audionodes", "wave", "midi", "filters",
    "filters/vst", "filters/rewire", "misc", "external", "ui", "ui/edit",
]
PUBLIC_LIBRARY = ["library/core", "library/graphics", "library/gui", "library/audio"]

# folder -> prefixes its files may include. library/native is core's private
# operating-system glue: only core (and tests) reach into it.
RULES = {
    "library/core": ["library/core", "library/native", "platform/posix", "platform/events", "platform/launch"],
    "library/native": ["library/core", "library/native", "platform/posix", "platform/events", "platform/launch"],
    "library/graphics": ["library/core", "library/graphics", "platform/fonts"],
    "library/gui": ["library/core", "library/graphics", "library/gui", "platform/window", "platform/events",
                    "platform/filechooser"],
    "library/audio": ["library/core", "library/audio", "platform/audio", "platform/midi"],
    "dsp": ["library/core", "dsp"],
    "platform": ["platform"],
}
for folder in APP_FOLDERS:
    RULES[folder] = PUBLIC_LIBRARY + ["dsp", "platform"] + APP_FOLDERS

# Tests, their support library, fuzz targets, benchmarks and tools may include anything.
UNCHECKED = ["tests", "fuzz", "bench", "tools"]

SKIPPED_DIRS = {".git", ".cache"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def longest_prefix(path, prefixes):
    best = None
    for prefix in prefixes:
        if path == prefix or path.startswith(prefix + "/"):
            if best is None or len(prefix) > len(best):
                best = prefix
    return best


def folder_of(path):
    """The project folder a repository path belongs to, e.g. "library/gui"."""
    return os.path.dirname(path)


def allowed(rule_prefixes, folder):
    return any(folder == p or folder.startswith(p + "/") for p in rule_prefixes)


def check(root):
    rule_keys = list(RULES) + UNCHECKED
    failures = []
    checked = 0
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
        if rel_dir == ".":
            dirnames[:] = [d for d in dirnames if d not in SKIPPED_DIRS and not d.startswith("build")]
            continue
        for name in sorted(filenames):
            if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".c")):
                continue
            path = rel_dir + "/" + name
            owner = longest_prefix(rel_dir, rule_keys)
            if owner is None:
                failures.append(f"{path}: folder {rel_dir} has no layer rule in scripts/check-layers.py")
                continue
            if owner in UNCHECKED:
                continue
            checked += 1
            may_use = RULES[owner]
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as source:
                for line_number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(2)
                    if match.group(1) == '"' and os.path.exists(os.path.join(dirpath, target)):
                        # A header beside the file (or found relative to it).
                        resolved = os.path.normpath(os.path.join(rel_dir, target)).replace(os.sep, "/")
                    elif os.path.exists(os.path.join(root, target)):
                        resolved = target
                    else:
                        continue  # a system or third-party header
                    target_folder = folder_of(resolved)
                    if not allowed(may_use, target_folder):
                        failures.append(
                            f"{path}:{line_number}: includes \"{target}\" ({target_folder}), "
                            f"but {owner} may include only: {', '.join(may_use)}")
    return checked, failures


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    checked, failures = check(root)
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        print(f"layer check: {len(failures)} include(s) break the layer rules", file=sys.stderr)
        return 1
    print(f"layer check: {checked} files keep the layer rules")
    return 0


if __name__ == "__main__":
    sys.exit(main())
