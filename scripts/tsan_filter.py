#!/usr/bin/env python3
"""Runs a Qt test program under ThreadSanitizer and keeps only Qt's own races.

Debian's Qt is not built with ThreadSanitizer: its futex-based mutexes (the
posted-event queue) and its thread pool are invisible to it, so the hand-overs
inside Qt show up as races. A suppression cannot tell those apart from a race
in our code that merely runs under Qt's event loop: it matches a frame of
either stack. This wrapper lets every report through to a log instead and
judges each one itself:

  tolerated  every access stack of the report holds a frame of Qt (or of the
             GLib, font and keyboard libraries Qt drives), or is empty or
             could not be restored while another one does;
  ours       any other report: printed, and the run fails.

Usage: tsan_filter.py PROGRAM [ARGS...]
The program's own exit status is passed on when no report is ours.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

QT_FRAME = re.compile(
    r"\((?:[^)]*/)?lib(?:Qt6\w+|glib-2\.0|gobject-2\.0|gio-2\.0|xkbcommon|fontconfig|"
    r"freetype|harfbuzz)\.so[^)]*\)")
# The head of one access stack ("Write of size 8 at ... by thread T3:",
# "Previous read of size 4 ...", "Mutex M1 acquired here while ...").
STACK_HEAD = re.compile(r"^\s+(?:Previous |Atomic |atomic )*(?:[Ww]rite|[Rr]ead)\b.* by ")
FRAME = re.compile(r"^\s+#\d+ ")
LOST = "[failed to restore the stack]"


def reports(text):
    """The ThreadSanitizer reports in a log, each a list of lines."""
    for block in text.split("==================")[1:]:
        if "WARNING: ThreadSanitizer" in block:
            yield block.splitlines()


def access_stacks(lines):
    """The frames of each access stack of a report (a lost stack: [LOST], a
    stack ThreadSanitizer printed without frames: [])."""
    stacks = []
    current = None
    for line in lines:
        if STACK_HEAD.match(line):
            current = []
            stacks.append(current)
        elif current is not None and FRAME.match(line):
            current.append(line)
        elif current is not None and LOST in line:
            current.append(LOST)
        elif not line.strip():
            current = None
    return stacks


def is_qt_only(lines):
    """True when the report is a hand-over inside Qt (see the file comment)."""
    stacks = access_stacks(lines)
    if len(stacks) < 2:
        return False
    seen_qt = False
    for frames in stacks:
        if any(QT_FRAME.search(f) for f in frames):
            seen_qt = True
        elif frames and frames != [LOST]:
            return False
    return seen_qt


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    log_dir = tempfile.mkdtemp(prefix="kv-tsan-")
    try:
        options = os.environ.get("TSAN_OPTIONS", "")
        options += f" log_path={log_dir}/tsan exitcode=0 halt_on_error=0"
        env = dict(os.environ, TSAN_OPTIONS=options.strip())
        status = subprocess.call(argv[1:], env=env)
        tolerated = 0
        ours = []
        for name in sorted(os.listdir(log_dir)):
            with open(os.path.join(log_dir, name), errors="replace") as log:
                for lines in reports(log.read()):
                    if is_qt_only(lines):
                        tolerated += 1
                    else:
                        ours.append(lines)
        print(f"ThreadSanitizer: {tolerated} report(s) inside Qt tolerated, "
              f"{len(ours)} of our own")
        for lines in ours:
            print("\n".join(lines))
            print("==================")
        if ours:
            return 66
        return status
    finally:
        shutil.rmtree(log_dir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
