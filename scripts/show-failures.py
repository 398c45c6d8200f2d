#!/usr/bin/env python3
"""Prints again, after the summary, what each failed test wrote.

ctest prints a failed test's output where the test ended, which in a long
parallel run is far above the summary: a log that keeps only its last
lines would lose why the run failed."""

import pathlib
import sys

LINES_PER_TEST = 80


def main() -> int:
    temporary = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".") / "Testing" / "Temporary"
    failed_list = temporary / "LastTestsFailed.log"
    log = temporary / "LastTest.log"
    if not failed_list.is_file() or not log.is_file():
        return 0
    failed = {line.split(":", 1)[1].strip() for line in failed_list.read_text(errors="replace").splitlines() if ":" in line}
    if not failed:
        return 0

    outputs = {}
    name = None
    lines = []
    in_output = False
    for line in log.read_text(errors="replace").splitlines():
        if not in_output:
            if "Test: " in line and line.split("Test: ", 1)[1].strip() in failed:
                name = line.split("Test: ", 1)[1].strip()
                lines = []
            elif name is not None and line.startswith("----------") and lines == [] and outputs.get(name) is None:
                in_output = True
        elif line == "<end of output>":
            outputs[name] = lines
            name = None
            in_output = False
        else:
            lines.append(line)

    for test in sorted(failed):
        print(f"\n===== what {test} wrote (its last {LINES_PER_TEST} lines) =====")
        for line in outputs.get(test, ["(nothing recorded)"])[-LINES_PER_TEST:]:
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
