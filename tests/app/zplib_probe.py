#!/usr/bin/python3
"""Calls the C interface of a resource library through ctypes, as a foreign caller would, and
checks the copy rule. Usage: zplib_probe.py LIBRARY KIND COUNT FIRST_NAME; prints "ok"."""
import ctypes
import sys

lib = ctypes.CDLL(sys.argv[1])
kind, count, first = sys.argv[2], int(sys.argv[3]), sys.argv[4]
U16 = ctypes.c_uint16
lib.zplib_kind.argtypes = [ctypes.POINTER(U16), ctypes.c_int32]
lib.zplib_name.argtypes = [ctypes.c_int32, ctypes.POINTER(U16), ctypes.c_int32]
lib.zplib_size.argtypes = [ctypes.POINTER(U16)]
lib.zplib_size.restype = ctypes.c_int64
lib.zplib_read.argtypes = [ctypes.POINTER(U16), ctypes.POINTER(ctypes.c_uint8), ctypes.c_int64]
lib.zplib_read.restype = ctypes.c_int64


def u16(text):
    buf = (U16 * (len(text) + 1))(*[ord(c) for c in text], 0)
    return buf


def text(buf):
    out = []
    for v in buf:
        if v == 0:
            break
        out.append(chr(v))
    return "".join(out)


def check(cond, what):
    if not cond:
        print("FAIL:", what)
        sys.exit(1)


check(lib.zplib_abi() == 1, "abi")
check(lib.zplib_kind(None, 0) == len(kind) + 1, "kind length")
for cap, expect in [(0, None), (1, ""), (5, kind[:4]), (len(kind) + 1, kind), (100, kind)]:
    buf = (U16 * 100)(*([0xAAAA] * 100))
    n = lib.zplib_kind(buf, cap)
    check(n == len(kind) + 1, f"kind result at capacity {cap}")
    if expect is None:
        check(buf[0] == 0xAAAA, "capacity 0 writes nothing")
    else:
        check(text(buf) == expect and buf[len(expect)] == 0, f"kind text at capacity {cap}")
        check(buf[len(expect) + 1] == 0xAAAA, f"nothing beyond the NUL at capacity {cap}")
check(lib.zplib_count() == count, "count")
buf = (U16 * 64)()
check(lib.zplib_name(0, buf, 64) == len(first) + 1 and text(buf) == first, "first name")
check(lib.zplib_name(-1, buf, 64) == 0 and lib.zplib_name(count, buf, 64) == 0, "index out of range")
one = (U16 * 2)(0xAAAA, 0xAAAA)
check(lib.zplib_name(0, one, 1) == len(first) + 1 and one[0] == 0 and one[1] == 0xAAAA, "name capacity 1")
size = lib.zplib_size(u16(first.lower()))
check(size > 0 and size == lib.zplib_size(u16(first)), "size ignores case")
check(lib.zplib_size(None) == -1 and lib.zplib_size(u16("GIBT_ES_NICHT")) == -1, "size of missing")
small = (ctypes.c_uint8 * size)(*([0x55] * size))
check(lib.zplib_read(u16(first), small, size - 1) == size and all(b == 0x55 for b in small), "short buffer untouched")
check(lib.zplib_read(u16(first), None, 0) == size, "null buffer gives size")
check(lib.zplib_read(u16(first), small, size) == size and any(b != 0x55 for b in small), "read")
index = lib.zplib_size(u16("ZPLIB_INDEX"))
idx = (ctypes.c_uint8 * index)()
lib.zplib_read(u16("ZPLIB_INDEX"), idx, index)
check(bytes(idx).decode().splitlines()[0] == first, "index lists the first name")
print("ok")
