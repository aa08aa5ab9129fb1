#!/usr/bin/env python3
"""A Python host of libKelvanorDll64.so (ctypes, standard library only).

Builds a net of two inputs, two hidden neurons (TAN HYP and LOGISTIC) and one
LOGISTIC output through the exports, thinks, and compares the activations
with the activation formulas; checks the record sizes and the text results.
Usage: host_test.py path/to/libKelvanorDll64.so
"""
import ctypes
import math
import sys


class SDllNeuronProp(ctypes.Structure):
    _fields_ = [("act", ctypes.c_double), ("inputFunc", ctypes.c_int), ("actFunc", ctypes.c_int),
                ("actThres", ctypes.c_double), ("lockActThres", ctypes.c_int), ("pad0", ctypes.c_int),
                ("actSustain", ctypes.c_double), ("outputFireLevel", ctypes.c_int),
                ("outputRecovTime", ctypes.c_int), ("fireThresLow", ctypes.c_double),
                ("fireThresHi", ctypes.c_double), ("useNormalization", ctypes.c_int), ("pad1", ctypes.c_int),
                ("normRangeLow", ctypes.c_double), ("normRangeHigh", ctypes.c_double),
                ("useActIgnoreVal", ctypes.c_int), ("pad2", ctypes.c_int), ("actIgnoreVal", ctypes.c_double),
                ("expLogistic", ctypes.c_double), ("parmTanHyp", ctypes.c_double),
                ("leakage", ctypes.c_double), ("binDiffSlope", ctypes.c_double),
                ("alphaElu", ctypes.c_double), ("reserved", ctypes.c_int),
                ("allowTeacherOutputConnect", ctypes.c_int), ("displayName", ctypes.c_int),
                ("displayAct", ctypes.c_int), ("isPixel", ctypes.c_int), ("width", ctypes.c_int)]


class SDllLinkProp(ctypes.Structure):
    _pack_ = 4
    _fields_ = [("weight", ctypes.c_double), ("lockWeight", ctypes.c_int), ("length", ctypes.c_int),
                ("displayWeight", ctypes.c_int)]


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("check failed:", what, file=sys.stderr)


def load(path):
    kv = ctypes.CDLL(path)
    double_p = ctypes.POINTER(ctypes.c_double)
    for name, args in {
        "ApplyInputAct": [ctypes.c_int, ctypes.c_double],
        "GetOutputAct": [ctypes.c_int, double_p],
        "GetOutputOut": [ctypes.c_int, double_p],
        "GetSelectedNeuronProp": [ctypes.POINTER(SDllNeuronProp)],
        "SetSelectedNeuronProp": [ctypes.POINTER(SDllNeuronProp)],
        "GetSelectedLinkProp": [ctypes.POINTER(SDllLinkProp)],
        "SetSelectedLinkProp": [ctypes.POINTER(SDllLinkProp)],
        "AddInput": [ctypes.c_int, ctypes.c_int, ctypes.c_char_p],
        "AddHidden": [ctypes.c_int, ctypes.c_int, ctypes.c_char_p],
        "AddOutput": [ctypes.c_int, ctypes.c_int, ctypes.c_char_p],
        "GetVersionInfo": [ctypes.c_char_p, ctypes.c_int],
        "GetInputName": [ctypes.c_int, ctypes.c_char_p, ctypes.c_int],
    }.items():
        getattr(kv, "_KV_" + name).argtypes = args
    kv._KV_Random.restype = ctypes.c_double
    return kv


def set_weight(kv, select_source, source, select_target, target, weight):
    check(select_target(target, 0) == 0, "select target")
    kv._KV_ExtraSelection()
    check(select_source(source, 0) == 0, "select source")
    kv._KV_SelectToExtra()
    link = SDllLinkProp()
    check(kv._KV_GetSelectedLinkProp(ctypes.byref(link)) == 0, "one link selected")
    link.weight = weight
    check(kv._KV_SetSelectedLinkProp(ctypes.byref(link)) == 0, "link weight set")


def set_neuron(kv, act_func, parameter, threshold):
    prop = SDllNeuronProp()
    check(kv._KV_GetSelectedNeuronProp(ctypes.byref(prop)) == 0, "one neuron selected")
    prop.actFunc = act_func
    if act_func == 3:
        prop.parmTanHyp = parameter
    else:
        prop.expLogistic = parameter
    prop.actThres = threshold
    check(kv._KV_SetSelectedNeuronProp(ctypes.byref(prop)) == 0, "neuron record set")


def main():
    check(ctypes.sizeof(SDllNeuronProp) == 168 and ctypes.sizeof(SDllLinkProp) == 20, "record sizes")
    kv = load(sys.argv[1])
    check(kv._KV_GetNetCount() == 1 and kv._KV_GetSelectedNet() == 0, "fresh library")

    buf = ctypes.create_string_buffer(b"\x7f" * 12)
    check(kv._KV_GetVersionInfo(buf, 8) == 0 and buf.raw[:9] == b"Kelvanor\0" and buf.raw[9] == 0x7f,
          "version text cut at len with a zero at buf[len]")
    check(kv._KV_GetVersionInfo(None, 8) == -1 and kv._KV_GetVersionInfo(buf, 0) == -1, "bad buffers")

    kv._KV_AddInput(0, 0, b"a")
    kv._KV_AddInput(120, 0, b"b")
    kv._KV_AddHidden(0, 120, None)
    kv._KV_AddHidden(120, 120, b"")
    kv._KV_AddOutput(60, 240, b"y")
    kv._KV_SelectUnresolved(0, 0)
    kv._KV_SelectUnresolved(1, 1)
    kv._KV_ExtraSelection()
    kv._KV_SelectInput(0, 0)
    kv._KV_SelectInput(1, 1)
    kv._KV_ConnectToExtra()
    kv._KV_SelectOutput(0, 0)
    kv._KV_ExtraSelection()
    kv._KV_SelectHidden(0, 0, 0)
    kv._KV_SelectHidden(0, 1, 1)
    kv._KV_ConnectToExtra()
    check((kv._KV_GetInputCount(), kv._KV_GetHiddenLayerCount(), kv._KV_GetHiddenCount(0),
           kv._KV_GetOutputCount()) == (2, 1, 2, 1), "layers 2-2-1")

    def hidden(index, add):
        return kv._KV_SelectHidden(0, index, add)

    w = {"a1": 0.75, "b1": -1.25, "a2": 0.5, "b2": 0.3125, "v1": 1.5, "v2": -0.875}
    set_weight(kv, kv._KV_SelectInput, 0, hidden, 0, w["a1"])
    set_weight(kv, kv._KV_SelectInput, 1, hidden, 0, w["b1"])
    set_weight(kv, kv._KV_SelectInput, 0, hidden, 1, w["a2"])
    set_weight(kv, kv._KV_SelectInput, 1, hidden, 1, w["b2"])
    set_weight(kv, hidden, 0, kv._KV_SelectOutput, 0, w["v1"])
    set_weight(kv, hidden, 1, kv._KV_SelectOutput, 0, w["v2"])
    hidden(0, 0)
    set_neuron(kv, 3, 1.7, 0.1)
    hidden(1, 0)
    set_neuron(kv, 0, 2.5, -0.2)
    kv._KV_SelectOutput(0, 0)
    set_neuron(kv, 0, 3.0, 0.05)

    name = ctypes.create_string_buffer(8)
    check(kv._KV_GetInputName(1, name, 7) == 0 and name.value == b"b", "input name")

    for a, b in [(0.0, 0.0), (1.0, -1.0), (0.3, 0.9), (-2.5, 4.0)]:
        kv._KV_ApplyInputAct(0, a)
        kv._KV_ApplyInputAct(1, b)
        kv._KV_ThinkStep()
        h1 = math.tanh((w["a1"] * a + w["b1"] * b - 0.1) * 1.7)
        h2 = 1.0 / (math.exp(-((w["a2"] * a + w["b2"] * b + 0.2) * 2.5)) + 1.0)
        y = 1.0 / (math.exp(-((w["v1"] * h1 + w["v2"] * h2 - 0.05) * 3.0)) + 1.0)
        act = ctypes.c_double(-9.0)
        out = ctypes.c_double(-9.0)
        check(kv._KV_GetOutputAct(0, ctypes.byref(act)) == 0 and abs(act.value - y) <= 1e-12,
              "output activation for (%g, %g): %r, expected %r" % (a, b, act.value, y))
        check(kv._KV_GetOutputOut(0, ctypes.byref(out)) == 0 and abs(out.value - y) <= 1e-12,
              "output value for (%g, %g)" % (a, b))
        check(kv._KV_GetOutputWinnerNeuron() == 0, "winner")

    check(kv._KV_GetOutputAct(1, None) == -1 and kv._KV_GetOutputAct(-1, None) == -1, "refused index")
    r = kv._KV_Random()
    check(0.0 < r < 1.0, "random value in (0, 1)")
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
