#!/usr/bin/env python3
"""Shortens ctest's console output (ctest --output-on-failure, on standard
input) to what a reader of a test run looks for, line by line as it comes:

- one short line for each test that did not pass ("FAILED  name: Failed
  (0.52 sec)"), followed by that test's output, indented;
- ctest's closing lines from "N% tests passed, N tests failed out of N" on
  (the label times, the tests that did not run, the failed ones);
- anything else ctest says that belongs to no test (a test it cannot find).

Passed and skipped tests, the "Start" lines and the padding after long test
names are left out; the whole output stays in the log that test.sh keeps.
No line is longer than the terminal (or 160 columns when standard output
is not a terminal): longer ones are folded, counting characters, not bytes.
"""
import os
import re
import shutil
import sys

# "12/700 Test #12: name ......   Passed    0.01 sec", or "...***Failed",
# "***Exception: SegFault", "***Timeout", "***Not Run", "***Skipped". The
# name may itself hold dots and spaces (a parameter's printed value): the
# status is the last field before the time.
STATUS = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (?P<name>.+) \.+\s*(?:(?P<passed>Passed)|\*\*\*(?P<failure>.+?))"
                    r"\s+(?P<time>[0-9.]+ sec)\s*$")
START = re.compile(r"^\s*Start\s+\d+: ")
CLOSING = re.compile(r"^\d+% tests passed, \d+ tests? failed out of \d+")
QUIET = ("Internal ctest changing into directory", "Test project ")


def width():
    if sys.stdout.isatty():
        return max(40, shutil.get_terminal_size((160, 24)).columns)
    return 160


class Printer:
    """Prints folded lines, never two blank lines in a row."""

    def __init__(self, columns):
        self.columns = columns
        self.blank = True

    def line(self, text, indent=""):
        if not text.strip():
            if not self.blank:
                print()
            self.blank = True
            return
        self.blank = False
        room = max(20, self.columns - len(indent))
        for at in range(0, len(text), room):
            print(indent + text[at:at + room])


def main():
    sys.stdout.reconfigure(line_buffering=True)
    out = Printer(width())
    in_failure = False
    closing = False
    stream = open(sys.stdin.fileno(), encoding="utf-8", errors="replace", newline="")
    for raw in stream:
        line = raw.rstrip("\r\n")
        if closing:
            out.line(line)
            continue
        if CLOSING.match(line):
            closing = True
            out.line("")
            out.line(line)
            continue
        if START.match(line) or line.startswith(QUIET):
            in_failure = False
            continue
        status = STATUS.match(line)
        if status:
            failure = status.group("failure")
            in_failure = failure is not None and failure != "Skipped"
            if in_failure:
                out.line(f"FAILED  {status.group('name')}: {failure} ({status.group('time')})")
            continue
        if in_failure:
            out.line(line, "    ")
        elif line.strip():
            out.line(line)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BrokenPipeError:
        # The reader went away: no traceback, and a status that says so.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(1)
