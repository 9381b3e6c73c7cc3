#!/usr/bin/python3
"""Writes identifiers with their validity judged by python-stdnum: Leitweg-IDs (ISO 7064
MOD 97-10 over coarse address, fine address and check digits), Peppol participant ids of the
schemes 0088 (GLN, GS1 check digit), 0204 (Leitweg-ID), 9930 and others. One "id<TAB>0|1" per line.

Usage: leitweg_oracle.py COUNT SEED
"""
import random
import re
import string
import sys

from stdnum import ean
from stdnum.iso7064 import mod_97_10


def leitweg_valid(text):
    t = text.strip().upper()
    m = re.fullmatch(r"(.{2,})-(\d\d)", t)
    if not m:
        return False
    head, check = m.group(1), m.group(2)
    if not re.fullmatch(r"\d{2,12}", head.split("-")[0]):
        return False
    if not re.fullmatch(r"[0-9A-Z-]*", head):
        return False
    return mod_97_10.is_valid(head.replace("-", "") + check)


def make_leitweg(rnd):
    coarse = "".join(rnd.choice(string.digits) for _ in range(rnd.choice([1, 2, 3, 5, 9, 12, 13])))
    parts = [coarse]
    if rnd.random() < 0.7:
        parts.append("".join(rnd.choice(string.digits + string.ascii_uppercase) for _ in range(rnd.randint(1, 12))))
    head = "-".join(parts)
    check = mod_97_10.calc_check_digits(head.replace("-", ""))
    r = rnd.random()
    if r < 0.25:  # a wrong check
        check = "%02d" % ((int(check) + rnd.randint(1, 96)) % 100)
    elif r < 0.3:
        check = check[:1]
    text = head + "-" + check
    if rnd.random() < 0.2:
        text = text.lower()
    return text


def make_gln(rnd):
    body = "".join(rnd.choice(string.digits) for _ in range(12))
    digit = ean.calc_check_digit(body)
    if rnd.random() < 0.3:
        digit = str((int(digit) + rnd.randint(1, 9)) % 10)
    return body + digit


def main():
    count, seed = int(sys.argv[1]), int(sys.argv[2])
    rnd = random.Random(seed)
    out = []
    for _ in range(count):
        t = make_leitweg(rnd)
        out.append("L\t%s\t%d" % (t, leitweg_valid(t)))
    for _ in range(count):
        kind = rnd.randint(0, 3)
        if kind == 0:
            g = make_gln(rnd)
            pid, ok = "0088:" + g, ean.is_valid(g)
        elif kind == 1:
            t = make_leitweg(rnd)
            pid, ok = "0204:" + t, leitweg_valid(t)
        elif kind == 2:
            body = rnd.choice(["DE", "AT", "de"]) + "".join(rnd.choice(string.digits) for _ in range(rnd.choice([8, 9, 10])))
            pid, ok = "9930:" + body, body.upper().startswith("DE") and len(body) == 11
        else:
            scheme = "".join(rnd.choice(string.digits) for _ in range(rnd.choice([3, 4, 4, 4])))
            ident = "x" * rnd.choice([0, 1, 50, 51])
            pid, ok = scheme + ":" + ident, len(scheme) == 4 and 0 < len(ident) <= 50
        out.append("P\t%s\t%d" % (pid, ok))
    sys.stdout.write("\n".join(out) + "\n")


main()
