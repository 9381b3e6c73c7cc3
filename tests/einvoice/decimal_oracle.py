#!/usr/bin/python3
"""Expected results of exact-decimal operations, computed with Python's decimal module
(60 digits, ROUND_HALF_UP = half away from zero). Prints one case per line:
  op|operands...|expected
Operands are "mantissa/scale"; results are "mantissa/scale", a number, or "error"."""
import random
import sys
from decimal import Decimal, Context, ROUND_HALF_UP, ROUND_HALF_EVEN, localcontext

MAX = 2**63 - 1
CTX = Context(prec=60, rounding=ROUND_HALF_EVEN, Emax=999999, Emin=-999999)
rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 3000


def val(m, s):
    return Decimal(m).scaleb(-s, CTX)


def fits(m):
    return abs(m) <= MAX


def mantissa_at(v, s):
    return int(v.scaleb(s, CTX))


def quant(v, d):
    with localcontext(CTX):
        return v.quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_UP)


def rnd(m, s, d):
    d = max(d, 0)
    if d >= s:
        return m, s
    return mantissa_at(quant(val(m, s), d), d), d


def norm(m, s):
    while s > 0 and m % 10 == 0:
        m //= 10
        s -= 1
    return m, s


class Err(Exception):
    pass


def check(m):
    if not fits(m):
        raise Err()
    return m


def align(a, b):
    s = max(a[1], b[1])
    return check(a[0] * 10 ** (s - a[1])), check(b[0] * 10 ** (s - b[1])), s


def add(a, b):
    x, y, s = align(a, b)
    return check(x + y), s


def sub(a, b):
    x, y, s = align(a, b)
    return check(x - y), s


def mul(a, b):
    a, b = norm(*a), norm(*b)
    if a[1] + b[1] > 18:
        if a[1] > b[1]:
            a = rnd(a[0], a[1], 18 - b[1])
        else:
            b = rnd(b[0], b[1], 18 - a[1])
    return check(a[0] * b[0]), a[1] + b[1]


def div(a, b, d):
    if b[0] == 0:
        raise Err()
    with localcontext(CTX):
        q = val(*a) / val(*b)
    return check(mantissa_at(quant(q, d), d)), d


def with_scale(a, d):
    if d < a[1]:
        return rnd(a[0], a[1], d)
    if d > 18:
        raise Err()
    return check(a[0] * 10 ** (d - a[1])), d


def compare(a, b):
    x, y, _ = align(a, b)
    return (x > y) - (x < y)


def mantissa():
    k = rng.random()
    if k < 0.3:
        m = rng.randint(0, MAX)
    elif k < 0.5:
        m = rng.randint(0, 10 ** rng.randint(1, 18))
    elif k < 0.6:
        m = rng.choice([0, 1, 5, 9, 10, 15, 25, 45, 95, 99, 100, MAX, MAX - 1, MAX // 10, 922337203685477581])
    elif k < 0.8:
        m = rng.randint(0, 999) * 10 ** rng.randint(0, 15)
    else:
        m = rng.randint(0, 10 ** 6)
    return -m if rng.random() < 0.5 else m


def operand():
    return mantissa(), rng.randint(0, 18)


def fmt(x):
    return '%d/%d' % x


def run(name, fn, *args):
    try:
        r = fn(*args)
        out = fmt(r) if isinstance(r, tuple) else str(r)
    except Err:
        out = 'error'
    parts = [name] + [fmt(a) if isinstance(a, tuple) else str(a) for a in args] + [out]
    print('|'.join(parts))


# Parsing: random texts over the characters that matter.
def parse_expect(text):
    t = text.strip(''.join(chr(c) for c in range(33)))
    if not t:
        return None
    body = t[1:] if t[0] in '+-' else t
    if any(c not in '0123456789.' for c in body) or body.count('.') > 1:
        return None
    if not any(c.isdigit() for c in body):
        return None
    ip, _, fp = body.partition('.')
    fp = fp.rstrip('0')
    if len(fp) > 18 or int(ip or '0') > MAX:
        return None
    m = int((ip or '0') + fp)
    if m > MAX:
        return None
    return (-m if t[0] == '-' else m), len(fp)


def canonical(m, s):
    if s == 0:
        return str(m)
    v = format(val(m, s), 'f')
    return '0' if m == 0 else v


def random_text():
    k = rng.random()
    if k < 0.6:
        ip = str(abs(mantissa()))[: rng.randint(0, 20)]
        fp = ''.join(rng.choice('0123456789') for _ in range(rng.randint(0, 22)))
        if rng.random() < 0.3:
            fp += '0' * rng.randint(1, 25)
        t = ip + ('.' + fp if rng.random() < 0.8 else '')
    else:
        t = ''.join(rng.choice('0123456789..-+ ,e0') for _ in range(rng.randint(0, 24)))
    if rng.random() < 0.3:
        t = rng.choice(['-', '+', '']) + t
    if rng.random() < 0.2:
        t = rng.choice([' ', '\t', '\n ']) + t + rng.choice([' ', '', '\r\n'])
    return t


for _ in range(COUNT):
    a, b = operand(), operand()
    run('add', add, a, b)
    run('sub', sub, a, b)
    run('mul', mul, a, b)
    run('div', div, a, b if rng.random() < 0.97 else (0, 3), rng.randint(0, 17))
    run('round', lambda x, d: rnd(x[0], x[1], d), a, rng.randint(-1, 19))
    run('withscale', with_scale, a, rng.randint(0, 19))
    run('compare', compare, a, b)
    text = random_text()
    e = parse_expect(text)
    enc = text.encode('unicode_escape').decode('ascii').replace('|', '\\x7c')
    print('parse|%s|%s' % (enc, 'fail' if e is None else fmt(e) + '=' + canonical(*e)))
