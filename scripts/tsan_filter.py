#!/usr/bin/env python3
"""Runs a Qt test program under ThreadSanitizer and keeps only Qt's own races.

Debian's Qt is not built with ThreadSanitizer: its futex-based mutexes (the
posted-event queue) and its thread pool are invisible to it, so the hand-overs
inside Qt show up as races. A suppression cannot tell those apart from a race
in our code that merely runs under Qt's event loop: it matches a frame of
either stack. This wrapper lets every report through to a log instead and
judges each one itself:

  tolerated  the top frame of every access stack of the report is in Qt (or
             in the GLib, font, keyboard, X connection (libxcb) and D-Bus
             libraries Qt drives): both accesses are Qt's own (a
             lock-order inversion is judged by the stacks that took its
             locks: libdbus's two locks on the thread Qt's D-Bus module runs
             are libdbus's own);
  hand-over  the raced memory is the object in which QMetaObject::
             invokeMethod carries a functor (a lambda and what it captured)
             through Qt's event queue to the receiving thread: the report's
             heap block was allocated by invokeMethod, or one access is Qt
             releasing that object (its delete, reached from Qt's frames).
             The object is built before the event is posted, called after
             Qt took the event from its queue, and freed after Qt's atomic
             reference count dropped to zero, all of it ordered by Qt's own
             synchronisation, which ThreadSanitizer cannot see; only the
             template parts of it, built into our code, are instrumented.
             What the functor reaches through a pointer or a reference is
             other memory and stays checked; The top frame is the
             first one that is not in ThreadSanitizer's runtime or the C and
             C++ libraries (a memcpy or a free reports its caller): an X
             event that libxcb allocates on Qt's event reader thread and Qt
             frees on the main thread, handed over through Qt's own queue,
             is judged by libxcb's frame and Qt's;
  descriptor the raced object is a file descriptor that GLib created (the
             eventfd with which a thread wakes another one's event loop)
             and every access whose stack could be restored is GLib's own:
             ThreadSanitizer counts the descriptor's creation, reads,
             writes and close as accesses, and GLib hands its event loop
             between threads under its own futex-based lock, which
             ThreadSanitizer cannot see. The descriptor is made when the
             event loop starts, so the older access's stack is often lost;
             whatever it was, it was an operation on GLib's descriptor, not
             an access to memory of ours;
  ours       any other report, printed, and the run fails: an access made by
             our code, even one Qt called (a slot, an event handler, a
             QThread's run()), and an access whose stack is empty or could
             not be restored (nothing shows it was Qt's).

Most of those hand-overs are between the C library calls Qt makes itself
(memcpy, malloc, free in its containers and queues), and ThreadSanitizer
spends seconds on each such report restoring the previous access's stack.
The run therefore ignores what ThreadSanitizer's interceptors see when
called straight from a Qt library (a "called_from_lib" suppression for
each libQt6 library the program links): the calls Qt makes into the C
library record no memory accesses, and Qt's own pthread mutexes stop
counting as synchronisation. Everything our code does stays checked as
before, also when Qt calls it from its event loop: its own memory accesses
are instrumented, and the C library calls it makes are made from our code,
not from Qt's. Only a race between our code and a copy or free that Qt
itself makes of the same memory goes unseen. GLib stays watched: its
event-loop wake-up (an eventfd written by the poster, read by the loop) is
what shows ThreadSanitizer that a posted event, and what was written
before posting it, reaches the receiving thread.

The reports reach the logs with exitcode=0, so that the tolerated ones do
not end the program with a failure; that also makes ThreadSanitizer's own
end of a program it cannot follow ("... Dying") an exit with status 0 in
the middle of the tests. Such an end is a failure here. A program that
starts a process while other threads run (QProcess starting dbus-daemon)
and starts threads after it, which ThreadSanitizer takes for a forked
child's, goes on (die_after_fork=0): the child execs at once.

GLib's slice allocator (GLib before 2.76) carves its small blocks out of
pages that it hands from thread to thread under GLib's own futex-based
mutex, which ThreadSanitizer cannot see either: a page that one thread
gives back after another thread carved it out reads as a race between a
free and a posix_memalign with no frame but GLib's, and in a long test
program the allocation is often too old for its stack to be restored, so
that the report looks like one of ours. The program and the programs it
starts run with the slice allocator off (G_SLICE=always-malloc): every
GLib block comes from malloc, which ThreadSanitizer follows, and a GLib
block handed between threads is judged as any other.

Usage: tsan_filter.py PROGRAM [ARGS...]
The program's own exit status is passed on when no report is ours and
ThreadSanitizer did not end the program itself.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

QT_FRAME = re.compile(
    r"\((?:[^)]*/)?lib(?:Qt6\w+|glib-2\.0|gobject-2\.0|gio-2\.0|xkbcommon|fontconfig|"
    r"freetype|harfbuzz|xcb(?:-\w+)*|dbus-1)\.so[^)]*\)")
# The head of one access stack ("Write of size 8 at ... by thread T3:",
# "Previous read of size 4 ...", "Mutex M1 acquired here while ...").
STACK_HEAD = re.compile(r"^\s+(?:(?:Previous |Atomic |atomic )*(?:[Ww]rite|[Rr]ead)\b.* by |"
                        r"Mutex \S+ acquired here )")
# The head of the stack that allocated the raced heap block.
LOCATION_HEAD = re.compile(r"^\s+Location is heap block .* allocated by ")
# The head of the stack that created the raced file descriptor.
DESCRIPTOR_HEAD = re.compile(r"^\s+Location is file descriptor \d+ created by ")
GLIB_FRAME = re.compile(r"\((?:[^)]*/)?libglib-2\.0\.so[^)]*\)")
# The frame of QMetaObject::invokeMethod's template (qobjectdefs.h) that
# allocates the object carrying a functor.
INVOKE_ALLOCATION = re.compile(r"\binvokeMethod\b.*/QtCore/qobjectdefs\.h:")
# A frame of the template that calls or destroys that object
# (QtPrivate::QCallableObject::impl, qobjectdefs_impl.h).
SLOT_OBJECT_IMPL = re.compile(r"\bimpl\b.*/QtCore/qobjectdefs_impl\.h:")
FRAME = re.compile(r"^\s+#\d+ ")
LOST = "[failed to restore the stack]"
# Frames that pass an access on for their caller: ThreadSanitizer's runtime
# (its interceptors, linked in or as libtsan) and the C and C++ libraries.
RUNTIME_FRAME = re.compile(
    r"__tsan_|__interceptor_|tsan_interceptors|sanitizer_common|/libtsan\.so|"
    r"\((?:[^)]*/)?(?:libtsan|libc|libstdc\+\+|libm|ld-linux[\w-]*)\.so[^)]*\)")


# ThreadSanitizer ending a program itself ("==123==ThreadSanitizer: ...
# Dying", "ThreadSanitizer: CHECK failed", "FATAL: ThreadSanitizer").
FATAL = re.compile(r"ThreadSanitizer: .*\bDying\b|ThreadSanitizer: CHECK failed|"
                   r"FATAL: ThreadSanitizer")


def fatal_lines(text):
    """The lines of a log in which ThreadSanitizer ended the program."""
    return [line for line in text.splitlines() if FATAL.search(line)]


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


def location_stack(lines, head=LOCATION_HEAD):
    """The frames of the stack that allocated the report's heap block (with
    DESCRIPTOR_HEAD: that created its file descriptor), [] when the report
    names none."""
    frames = None
    for line in lines:
        if head.match(line):
            frames = []
        elif frames is not None and FRAME.match(line):
            frames.append(line)
        elif frames is not None and not line.strip():
            break
    return frames or []


def caller_frames(frames):
    """The frames from the top frame (see top_frame) down; [] for a lost or
    empty stack."""
    for index, frame in enumerate(frames):
        if frame == LOST:
            return []
        if not RUNTIME_FRAME.search(frame):
            return frames[index:]
    return []


def top_frame(frames):
    """The frame that made an access: the first one outside the runtime and
    the C and C++ libraries; None for a lost or empty stack."""
    for frame in frames:
        if frame == LOST:
            return None
        if not RUNTIME_FRAME.search(frame):
            return frame
    return None


def is_slot_object_release(frames):
    """True when the access is Qt releasing the object that carried a
    functor: the object's delete, made by the template's impl and reached
    from Qt's own frames."""
    callers = caller_frames(frames)
    return (bool(frames) and "operator delete" in frames[0] and len(callers) >= 2
            and SLOT_OBJECT_IMPL.search(callers[0]) is not None
            and QT_FRAME.search(callers[1]) is not None)


def is_functor_hand_over(lines):
    """True when the raced memory is the object in which invokeMethod carries
    a functor to another thread (see the file comment)."""
    allocation = top_frame(location_stack(lines))
    if allocation is not None and INVOKE_ALLOCATION.search(allocation):
        return True
    return any(is_slot_object_release(frames) for frames in access_stacks(lines))


def is_glib_descriptor(lines):
    """True when the raced object is a file descriptor that GLib created and
    every access whose stack was restored, at least one, is GLib's (see the
    file comment)."""
    creator = top_frame(location_stack(lines, DESCRIPTOR_HEAD))
    if creator is None or not GLIB_FRAME.search(creator):
        return False
    tops = [top_frame(frames) for frames in access_stacks(lines)]
    restored = [top for top in tops if top is not None]
    return bool(restored) and all(GLIB_FRAME.search(top) for top in restored)


def is_qt_only(lines):
    """True when the report is a hand-over inside Qt (see the file comment)."""
    if is_functor_hand_over(lines) or is_glib_descriptor(lines):
        return True
    stacks = access_stacks(lines)
    if len(stacks) < 2:
        return False
    for frames in stacks:
        top = top_frame(frames)
        if top is None or not QT_FRAME.search(top):
            return False
    return True


def qt_libraries(program):
    """The file names of the libQt6 libraries the program links (see the
    file comment), each a name that matches that one library only."""
    try:
        listing = subprocess.run(["ldd", program], capture_output=True, text=True,
                                 check=False).stdout
    except OSError:
        return []
    names = re.findall(r"^\s*(libQt6\w+\.so[\w.]*)\s", listing, re.MULTILINE)
    return sorted(set(names))


def write_suppressions(path, program):
    """Writes ThreadSanitizer's suppressions for the program to path."""
    with open(path, "w") as out:
        for name in qt_libraries(program):
            out.write(f"called_from_lib:{name}\n")


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    log_dir = tempfile.mkdtemp(prefix="kv-tsan-")
    try:
        options = os.environ.get("TSAN_OPTIONS", "")
        suppressions = os.path.join(log_dir, "qt.supp")
        write_suppressions(suppressions, argv[1])
        options += (f" log_path={log_dir}/tsan exitcode=0 halt_on_error=0 die_after_fork=0"
                    f" suppressions={suppressions}")
        env = dict(os.environ, TSAN_OPTIONS=options.strip(), G_SLICE="always-malloc")
        status = subprocess.call(argv[1:], env=env)
        tolerated = 0
        ours = []
        fatal = []
        for name in sorted(os.listdir(log_dir)):
            with open(os.path.join(log_dir, name), errors="replace") as log:
                text = log.read()
                fatal += fatal_lines(text)
                for lines in reports(text):
                    if is_qt_only(lines):
                        tolerated += 1
                    else:
                        ours.append(lines)
        print(f"ThreadSanitizer: {tolerated} report(s) inside Qt tolerated, "
              f"{len(ours)} of our own")
        for lines in ours:
            print("\n".join(lines))
            print("==================")
        for line in fatal:
            print(line)
        if ours or fatal:
            return 66
        return status
    finally:
        shutil.rmtree(log_dir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
