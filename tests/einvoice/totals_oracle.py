#!/usr/bin/python3
"""Random invoice totals with the expected BR-CO-10..17 verdicts, computed independently
with Python's decimal module (ROUND_HALF_UP rounds half away from zero).
Usage: totals_oracle.py SEED COUNT. One invoice per line:
lines=..;allow=..;charge=..;vat=taxable:rate:tax|..;LT=;AT=;CT=;TE=;TT=;TI=;PP=;RA=;PA=;expect=RULE:E|W,..
Amounts are comma-separated; an empty total is absent."""
import random
import sys
from decimal import Decimal, ROUND_HALF_UP

rnd = random.Random(int(sys.argv[1]))
count = int(sys.argv[2])
TWO = Decimal('0.01')


def r2(x):
    return x.quantize(TWO, rounding=ROUND_HALF_UP)


def amount(scale_max=4):
    scale = rnd.randint(0, scale_max)
    return Decimal(rnd.randint(-2000, 200000)).scaleb(-scale)


def text(d):
    return '' if d is None else str(d)


for _ in range(count):
    lines = [amount() for _ in range(rnd.randint(1, 6))]
    allows = [amount(2) for _ in range(rnd.randint(0, 2))]
    charges = [amount(2) for _ in range(rnd.randint(0, 2))]
    vat = []
    for _ in range(rnd.randint(1, 3)):
        taxable = amount(2)
        rate = rnd.choice([Decimal('19'), Decimal('7'), Decimal('0'), Decimal('5.5'), Decimal('20')])
        tax = r2(taxable * rate / 100)
        vat.append([taxable, rate, tax])
    LT = r2(sum(lines, Decimal(0)))
    AT = r2(sum(allows, Decimal(0))) if allows or rnd.random() < 0.3 else None
    CT = r2(sum(charges, Decimal(0))) if charges or rnd.random() < 0.3 else None
    TE = r2(LT - (AT or 0) + (CT or 0))
    TT = r2(sum((v[2] for v in vat), Decimal(0)))
    TI = r2(TE + TT)
    PP = amount(2) if rnd.random() < 0.3 else None
    RA = Decimal(rnd.randint(-4, 4)).scaleb(-2) if rnd.random() < 0.3 else None
    PA = r2(TI - (PP or 0) + (RA or 0))
    totals = {'LT': LT, 'AT': AT, 'CT': CT, 'TE': TE, 'TT': TT, 'TI': TI, 'PP': PP, 'RA': RA, 'PA': PA}
    # Disturb some totals or VAT amounts, by less or more than 1.00.
    for _ in range(rnd.randint(0, 2)):
        delta = rnd.choice([Decimal('0.01'), Decimal('0.5'), Decimal('0.99'), Decimal('1'), Decimal('7.3')])
        key = rnd.choice(['LT', 'AT', 'CT', 'TE', 'TT', 'TI', 'PA', 'VAT'])
        if key == 'VAT':
            vat[rnd.randrange(len(vat))][2] += delta
        elif totals[key] is not None:
            totals[key] += delta
    z = lambda k: totals[k] if totals[k] is not None else Decimal(0)
    expect = []
    if totals['LT'] is not None and totals['LT'] != r2(sum(lines, Decimal(0))):
        expect.append('BR-CO-10:E')
    if (allows or totals['AT'] is not None) and z('AT') != r2(sum(allows, Decimal(0))):
        expect.append('BR-CO-11:E')
    if (charges or totals['CT'] is not None) and z('CT') != r2(sum(charges, Decimal(0))):
        expect.append('BR-CO-12:E')
    if z('TE') != r2(z('LT') - z('AT') + z('CT')):
        expect.append('BR-CO-13:E')
    if z('TT') != r2(sum((v[2] for v in vat), Decimal(0))):
        expect.append('BR-CO-14:E')
    if z('TI') != r2(z('TE') + z('TT')):
        expect.append('BR-CO-15:E')
    if z('PA') != r2(z('TI') - z('PP') + z('RA')):
        expect.append('BR-CO-16:E')
    for n, (taxable, rate, tax) in enumerate(vat, 1):
        diff = abs(tax - r2(taxable * rate / 100))
        # The CII binding accepts a difference of exactly 1.00 at a rate other than zero.
        if diff > 1 or (diff == 1 and rate == 0):
            expect.append('BR-CO-17#%d:E' % n)
        elif diff > 0:
            expect.append('BR-CO-17#%d:W' % n)
    parts = ['lines=' + ','.join(map(str, lines)), 'allow=' + ','.join(map(str, allows)),
             'charge=' + ','.join(map(str, charges)),
             'vat=' + '|'.join('%s:%s:%s' % tuple(v) for v in vat)]
    parts += ['%s=%s' % (k, text(totals[k])) for k in ['LT', 'AT', 'CT', 'TE', 'TT', 'TI', 'PP', 'RA', 'PA']]
    parts.append('expect=' + ','.join(expect))
    print(';'.join(parts))
