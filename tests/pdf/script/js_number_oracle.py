# The number text of form scripts, computed with Python's exact integers: integral values below
# 1e21 in full, others with the fewest digits (rounded half up) strictly inside the half gaps.
import struct, sys

def ratio(k, f):  # k * 2^f as numerator, denominator
    return (k << f, 1) if f >= 0 else (k, 1 << -f)

def half_up(num, den, p):
    n = len(str(num)) - len(str(den))
    while n > -400 and num * 10 ** max(0, 1 - n) < den * 10 ** max(0, n - 1): n -= 1
    while num * 10 ** max(0, -n) >= den * 10 ** max(0, n): n += 1
    q = n - p
    if q <= 0: return (2 * num * 10 ** -q + den) // (2 * den), q
    return (2 * num + den * 10 ** q) // (2 * den * 10 ** q), q

def less(a, b):  # a, b as (numerator, denominator)
    return a[0] * b[1] < b[0] * a[1]

def text(x):
    if x != x: return "NaN"
    if x in (float("inf"), float("-inf")): return "Infinity" if x > 0 else "-Infinity"
    if x == 0: return "0"
    sign = "-" if x < 0 else ""
    a = abs(x)
    if a < 1e21 and a == int(a): return sign + str(int(a))
    bits = struct.unpack("<Q", struct.pack("<d", a))[0]
    E, F = bits >> 52, bits & ((1 << 52) - 1)
    m, e = (F, -1074) if E == 0 else (F + (1 << 52), E - 1075)
    V, U = ratio(m, e), ratio(2 * m + 1, e - 1)
    # Below a power of two the neighbour is half as far.
    L = ratio(4 * m - 1, e - 2) if E > 1 and F == 0 else ratio(2 * m - 1, e - 1)
    for p in range(1, 18):
        D, q = half_up(*V, p)
        R = (D * 10 ** q, 1) if q >= 0 else (D, 10 ** -q)
        if less(L, R) and less(R, U): break
    else:
        D, q = half_up(*V, 17)
    d = str(D)
    while len(d) > 1 and d[-1] == "0":
        d, q = d[:-1], q + 1
    k = len(d); n = k + q
    if k <= n <= 21: return sign + d + "0" * (n - k)
    if 0 < n <= 21: return sign + d[:n] + "." + d[n:]
    if -5 <= n <= 0: return sign + "0." + "0" * (-n) + d
    return sign + d[0] + ("." + d[1:] if k > 1 else "") + ("e" if n < 1 else "e+") + str(n - 1)

out = [text(struct.unpack("<d", struct.pack("<Q", int(l)))[0]) for l in open(sys.argv[1]) if l.strip()]
sys.stdout.write("\n".join(out) + "\n")
