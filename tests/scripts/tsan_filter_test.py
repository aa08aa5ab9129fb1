#!/usr/bin/env python3
"""How scripts/tsan_filter.py judges ThreadSanitizer reports: which ones are
Qt's own hand-overs and which ones are ours. The reports are cut down from
real ones (the frames that matter, in ThreadSanitizer's layout)."""

import contextlib
import io
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import tsan_filter  # noqa: E402

NEW = "operator new(unsigned long) ../../../../src/libsanitizer/tsan/tsan_new_delete.cpp:64 (libtsan.so.2+0x87323)"
DELETE = ("operator delete(void*, unsigned long) ../../../../src/libsanitizer/tsan/"
          "tsan_new_delete.cpp:150 (libtsan.so.2+0x86c3d)")
INVOKE = ("invokeMethod<CInhibitor::ReportFailure()::<lambda()> > "
          "/usr/include/x86_64-linux-gnu/qt6/QtCore/qobjectdefs.h:320 (app_tests+0x59598a)")
IMPL_DELETE = "impl /usr/include/x86_64-linux-gnu/qt6/QtCore/qobjectdefs_impl.h:405 (Kelvanor+0x1ad115)"
IMPL_CALL = "impl /usr/include/x86_64-linux-gnu/qt6/QtCore/qobjectdefs_impl.h:408 (Kelvanor+0x1ad0a4)"
INVOKE_IMPL = ("QMetaObject::invokeMethodImpl(QObject*, QtPrivate::QSlotObjectBase*, "
               "Qt::ConnectionType, void*) <null> (libQt6Core.so.6+0x130ced)")
QT_EVENT = "QObject::event(QEvent*) <null> (libQt6Core.so.6+0x15f9b7)"
LAMBDA = "operator() /src/app/frame/Inhibitor.cpp:75 (Kelvanor+0x1ad0a4)"
REPORT_FAILURE = "CInhibitor::ReportFailure() /src/app/frame/Inhibitor.cpp:74 (app_tests+0x59598a)"
OUR_WRITER = "CRunner::Step() /src/training/Runner.cpp:51 (Kelvanor+0x3902a1)"
OUR_MAKER = "CRunner::Start() /src/training/Runner.cpp:20 (Kelvanor+0x390001)"
MUTEX_LOCK = ("pthread_mutex_lock ../../../../src/libsanitizer/sanitizer_common/"
              "sanitizer_common_interceptors.inc:4324 (libtsan.so.2+0x558e1)")
DBUS_LOCK = "_dbus_connection_lock <null> (libdbus-1.so.3+0x14ecc)"
DBUS_OTHER = "<null> <null> (libdbus-1.so.3+0x2e5be)"
QT_THREAD = "QThread::start(QThread::Priority) <null> (libQt6Core.so.6+0x2540e3)"
QT_TIMER = "QTimerInfoList::activateTimers() <null> (libQt6Core.so.6+0x1a6aa1)"
QT_POOL = "QThreadPoolThread::run() <null> (libQt6Core.so.6+0x1a5e10)"
WRITE_CALL = ("write ../../../../src/libsanitizer/sanitizer_common/"
              "sanitizer_common_interceptors.inc:1138 (libtsan.so.2+0x4e798)")
EVENTFD = "eventfd ../../../../src/libsanitizer/tsan/tsan_interceptors_posix.cpp:1655 (libtsan.so.2+0x412d3)"
GLIB_WAKE = "<null> <null> (libglib-2.0.so.0+0xa3ca9)"
GLIB_MAKE = "<null> <null> (libglib-2.0.so.0+0xa3ae6)"


def stack(head, frames):
    lines = [f"  {head}:"]
    # A lost stack is printed as the one line that says so, unnumbered.
    lines += [f"    {frame}" if frame == tsan_filter.LOST else f"    #{number} {frame}"
              for number, frame in enumerate(frames)]
    return lines + [""]


HEAP_BLOCK = "Location is heap block of size 72 at 0x7b1400008340 allocated by thread T8"
DESCRIPTOR = "Location is file descriptor 6 created by main thread at"


def race(first, second, location=None, kind="data race", where=HEAP_BLOCK):
    """A report of two access stacks (each a list of frames) and, when given,
    the stack that made the raced object (where: a heap block or a file
    descriptor)."""
    lines = [f"WARNING: ThreadSanitizer: {kind} (pid=1)", ""]
    lines += stack("Write of size 8 at 0x7b1400008360 by thread T8", first)
    lines += stack("Previous read of size 8 at 0x7b1400008360 by main thread", second)
    if location is not None:
        lines += stack(where, location)
    return lines + ["SUMMARY: ThreadSanitizer: data race"]


def lock_inversion(first, second):
    lines = ["WARNING: ThreadSanitizer: lock-order-inversion (potential deadlock) (pid=1)", ""]
    lines += stack("Mutex M1 acquired here while holding mutex M2 in thread T61", first)
    lines += stack("Mutex M2 acquired here while holding mutex M1 in thread T61", second)
    return lines + ["SUMMARY: ThreadSanitizer: lock-order-inversion"]


class JudgementTest(unittest.TestCase):
    CASES = [
        # (what, report, tolerated)
        ("both accesses inside Qt",
         race([QT_POOL], [QT_TIMER]), True),
        ("a free that libxcb's memory gets from Qt",
         race([DELETE, "free <null> (libxcb.so.1+0x1234)"], [QT_EVENT]), True),
        ("the functor's object, built by invokeMethod and called from Qt's event",
         race([LAMBDA, IMPL_CALL, QT_EVENT], [NEW, INVOKE, REPORT_FAILURE],
              location=[NEW, INVOKE, REPORT_FAILURE]), True),
        ("Qt releasing the functor's object on the posting thread",
         race([DELETE, IMPL_DELETE, INVOKE_IMPL, OUR_WRITER], [LAMBDA, IMPL_CALL, QT_EVENT]), True),
        ("libdbus's own two locks on Qt's D-Bus thread",
         lock_inversion([MUTEX_LOCK, DBUS_OTHER], [MUTEX_LOCK, DBUS_LOCK, QT_THREAD]), True),
        ("our code on both sides",
         race([OUR_WRITER], [OUR_MAKER]), False),
        ("our functor racing on memory it reaches through a pointer",
         race([LAMBDA, IMPL_CALL, QT_EVENT], [OUR_WRITER], location=[NEW, OUR_MAKER]), False),
        ("our functor racing on a global",
         race([LAMBDA, IMPL_CALL, QT_EVENT], [OUR_WRITER]), False),
        ("a delete by the template that our code, not Qt, reaches",
         race([DELETE, IMPL_DELETE, OUR_WRITER], [LAMBDA, IMPL_CALL, QT_EVENT]), False),
        ("a lost stack",
         race([QT_POOL], [tsan_filter.LOST]), False),
        ("GLib waking an event loop through its own descriptor, the older access lost",
         race([WRITE_CALL, GLIB_WAKE], [tsan_filter.LOST], location=[EVENTFD, GLIB_MAKE],
              where=DESCRIPTOR), True),
        ("GLib's descriptor, both accesses GLib's",
         race([WRITE_CALL, GLIB_WAKE], [EVENTFD, GLIB_MAKE], location=[EVENTFD, GLIB_MAKE],
              where=DESCRIPTOR), True),
        ("GLib's descriptor written by our code",
         race([WRITE_CALL, OUR_WRITER], [tsan_filter.LOST], location=[EVENTFD, GLIB_MAKE],
              where=DESCRIPTOR), False),
        ("GLib's descriptor with both stacks lost",
         race([tsan_filter.LOST], [tsan_filter.LOST], location=[EVENTFD, GLIB_MAKE],
              where=DESCRIPTOR), False),
        ("a descriptor of ours that GLib writes",
         race([WRITE_CALL, GLIB_WAKE], [tsan_filter.LOST], location=[EVENTFD, OUR_MAKER],
              where=DESCRIPTOR), False),
        ("a heap block of GLib's, the older access lost",
         race([DELETE, "free <null> (libglib-2.0.so.0+0x7267d)"], [tsan_filter.LOST],
              location=[NEW, GLIB_MAKE]), False),
        ("a lock-order inversion in our code",
         lock_inversion([MUTEX_LOCK, OUR_WRITER], [MUTEX_LOCK, DBUS_LOCK]), False),
    ]

    def test_cases(self):
        for what, report, tolerated in self.CASES:
            with self.subTest(what):
                self.assertEqual(tsan_filter.is_qt_only(report), tolerated)


class FatalEndTest(unittest.TestCase):
    """ThreadSanitizer ending the program itself is found in its log, which
    exitcode=0 would otherwise pass as a clean end in mid-run."""
    CASES = [
        # (what, log, fatal lines found)
        ("a fork it cannot follow",
         "==9552==ThreadSanitizer: starting new threads after multi-threaded fork is not "
         "supported. Dying (set die_after_fork=0 to override)\n", 1),
        ("a failed check of its own",
         "ThreadSanitizer: CHECK failed: tsan_rtl.cpp:123 \"((x)) != (0)\" (0x0, 0x0)\n", 1),
        ("reports only",
         "\n".join(race(["#0 Write <null> (app+0x1)"], ["#0 Read <null> (app+0x2)"])), 0),
    ]

    def test_cases(self):
        for what, log, count in self.CASES:
            with self.subTest(what):
                self.assertEqual(len(tsan_filter.fatal_lines(log)), count)


class ProgramEnvironmentTest(unittest.TestCase):
    """The program runs with GLib's slice allocator off: its pages, handed
    between threads under a lock ThreadSanitizer cannot see, made races
    with no frame but GLib's and, their allocation long past, a lost
    stack."""

    def test_slice_allocator_off(self):
        check = 'test "$G_SLICE" = always-malloc'
        with contextlib.redirect_stdout(io.StringIO()):
            status = tsan_filter.main(["tsan_filter.py", "/bin/sh", "-c", check])
        self.assertEqual(status, 0)


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
