#!/usr/bin/python3
"""Independent totals of invoice drafts with Python's decimal (half away from zero).

Reads drafts in their JSON form, separated by lines holding U+001E, and prints one line per
draft: line total, allowances, charges, net, tax, gross and payable with two decimals.
"""
import json
import re
import sys
from decimal import ROUND_HALF_UP, Decimal, getcontext

getcontext().prec = 60
CENT = Decimal("0.01")
CANONICAL = re.compile(r"^-?[0-9]+(\.[0-9]+)?$")


def dec(field):
    if not field or field.get("state", 0) == 0:
        return None
    v = field.get("value", "")
    return Decimal(v) if CANONICAL.match(v) else None


def r2(v):
    return v.quantize(CENT, rounding=ROUND_HALF_UP)


def line_net(line):
    q, p = dec(line.get("quantity")), dec(line.get("unitPrice"))
    if q is None or p is None:
        return None
    b = dec(line.get("baseQuantity"))
    n = r2(q * p) if b is None or b == 0 else r2(q * p / b)
    d, c = dec(line.get("discount")), dec(line.get("charge"))
    if d is not None:
        n -= abs(d)
    if c is not None:
        n += c
    return r2(n)


def totals(doc):
    lines = 0
    groups = {}

    def add(amount, rate):
        if amount is None or rate is None:
            return
        key = rate.normalize()
        groups[key] = groups.get(key, Decimal(0)) + amount

    for line in doc["lines"]:
        a = dec(line.get("netAmount"))
        if a is None:
            a = line_net(line)
        if a is not None:
            lines += a
        add(a, dec(line.get("vatRate")))
    allow = charge = Decimal(0)
    for a in doc["allowances"]:
        v = dec(a["amount"])
        if v is None:
            continue
        if a["isCharge"]:
            charge += abs(v)
        else:
            allow += abs(v)
        add(abs(v) if a["isCharge"] else -abs(v), dec(a["vatRate"]))
    lines, allow, charge = r2(Decimal(lines)), r2(allow), r2(charge)
    net = r2(lines - allow + charge)
    tax = r2(sum((r2(r2(base) * rate / 100) for rate, base in groups.items()), Decimal(0)))
    gross = r2(net + tax)
    pay = gross
    fields = doc["fields"]
    prepaid, rounding = dec(fields.get("prepaid")), dec(fields.get("rounding"))
    if prepaid is not None:
        pay -= prepaid
    if rounding is not None:
        pay += rounding
    pay = r2(pay)
    return [lines, allow, charge, net, tax, gross, pay]


def main():
    text = open(sys.argv[1], encoding="utf-8").read()
    for chunk in text.split("\n\x1e\n"):
        if chunk.strip():
            print(" ".join(str(v + 0) for v in totals(json.loads(chunk))))


main()
