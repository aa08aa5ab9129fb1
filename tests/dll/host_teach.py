#!/usr/bin/env python3
"""Teaching XOR from Python (ctypes): trains until _KV_TeachStep reports the
target net error, saves the net and the lesson, and runs itself again in a
fresh process that loads both and must compute the same outputs bit for bit.
Usage: host_teach.py LIBRARY TEACHER_FILE [verify FOLDER]
"""
import ctypes
import os
import struct
import subprocess
import sys
import tempfile

XOR = [(0.0, 0.0, 0.0), (0.0, 1.0, 1.0), (1.0, 0.0, 1.0), (1.0, 1.0, 0.0)]
TARGET_REACHED = 1


def load(path):
    kv = ctypes.CDLL(path)
    for name in ("GetLastNetError",):
        getattr(kv, "_KV_" + name).restype = ctypes.c_double
    for name in ("ApplyInputAct", "SetPatternInput", "SetPatternOutput"):
        getattr(kv, "_KV_" + name).argtypes = [ctypes.c_int, ctypes.c_double]
    return kv


def outputs(kv):
    values = []
    for a, b, _ in XOR:
        kv._KV_ApplyInputAct(0, a)
        kv._KV_ApplyInputAct(1, b)
        kv._KV_ThinkStep()
        kv._KV_ThinkStep()
        y = ctypes.c_double()
        assert kv._KV_GetOutputAct(0, ctypes.byref(y)) == 0
        values.append(y.value)
    return values


def bits(values):
    return struct.pack("<4d", *values)


def train(kv, teachers, folder):
    for x, name in ((0, b"a"), (120, b"b")):
        kv._KV_AddInput(x, 0, name)
    for x in (0, 120, 240):
        kv._KV_AddHidden(x, 120, b"h")
    kv._KV_AddOutput(60, 240, b"x")
    assert kv._KV_SelectNeuronsByName(b"a", 0, 0) == 1 and kv._KV_SelectNeuronsByName(b"b", 1, 0) == 1
    kv._KV_ExtraSelection()
    assert kv._KV_SelectNeuronsByName(b"h", 0, 1) == 3
    kv._KV_ConnectFromExtra()
    kv._KV_ExtraSelection()
    assert kv._KV_SelectNeuronsByName(b"x", 0, 0) == 1
    kv._KV_ConnectFromExtra()
    assert kv._KV_NamesFromNet() == 0
    for p, (a, b, y) in enumerate(XOR):
        if p >= kv._KV_GetLessonSize():
            kv._KV_AddPattern()
        assert kv._KV_SelectPattern(p) == 0
        assert kv._KV_SetPatternInput(0, a) == 0 and kv._KV_SetPatternInput(1, b) == 0
        assert kv._KV_SetPatternOutput(0, y) == 0
    assert kv._KV_LoadTeacherFile(teachers.encode()) == 0
    code = 0
    for _ in range(10):  # a run stuck in a local minimum starts again
        kv._KV_RandomizeNet()
        kv._KV_StopTeaching()
        for _ in range(1000):
            code = kv._KV_TeachStep()
            if code != 0:
                break
        if code == TARGET_REACHED:
            break
    if code != TARGET_REACHED:
        print("teaching ended with", code, file=sys.stderr)
        return 1
    error = kv._KV_GetLastNetError()
    if not 0.0 <= error <= 1e-4:
        print("net error", error, file=sys.stderr)
        return 1
    assert kv._KV_SaveNetAs(os.path.join(folder, "xor.kvn").encode()) == 0
    assert kv._KV_SaveLessonAs(os.path.join(folder, "xor.kvl").encode()) == 0
    kv._KV_ResetNet()
    with open(os.path.join(folder, "outputs.bin"), "wb") as file:
        file.write(bits(outputs(kv)))
    return 0


def verify(kv, folder):
    assert kv._KV_LoadNet(os.path.join(folder, "xor.kvn").encode()) == 0
    assert kv._KV_LoadLesson(os.path.join(folder, "xor.kvl").encode()) == 0
    assert kv._KV_GetLessonSize() == 4
    with open(os.path.join(folder, "outputs.bin"), "rb") as file:
        expected = file.read()
    actual = bits(outputs(kv))
    if actual != expected:
        print("outputs differ:", actual.hex(), expected.hex(), file=sys.stderr)
        return 1
    return 0


def main():
    library, teachers = sys.argv[1], sys.argv[2]
    kv = load(library)
    if len(sys.argv) == 5 and sys.argv[3] == "verify":
        return verify(kv, sys.argv[4])
    with tempfile.TemporaryDirectory() as folder:
        if train(kv, teachers, folder) != 0:
            return 1
        result = subprocess.run([sys.executable, __file__, library, teachers, "verify", folder])
        print("fresh process:", "same outputs" if result.returncode == 0 else "FAILED")
        return result.returncode


if __name__ == "__main__":
    sys.exit(main())
