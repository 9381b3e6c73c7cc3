#!/usr/bin/python3
"""Recomputes invoice totals with Python's decimal module from a plain description on
standard input (see zefEInvoice.Model_test.cpp) and prints one result line per invoice."""
import sys
from decimal import Decimal, ROUND_HALF_UP, getcontext

getcontext().prec = 60
CENT = Decimal('0.01')


def dec(t):
    return None if t == '-' else Decimal(t)


def z(v):
    return Decimal(0) if v is None else v


def r2(v):
    return v.quantize(CENT, rounding=ROUND_HALF_UP)


def canon(v):
    if v is None:
        return '-'
    s = format(v, 'f')
    if '.' in s:
        s = s.rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s


def key(cat, rate):
    return (cat, z(rate))


def compute(inv):
    groups, order = {}, []

    def group(cat, rate):
        k = key(cat, rate)
        if k not in groups:
            groups[k] = {'cat': cat, 'rate': rate if rate is not None else (None if cat == 'O' else Decimal(0)),
                         'taxable': Decimal(0)}
            order.append(k)
        return groups[k]

    line_sum = allow = charge = Decimal(0)
    for ln in inv['lines']:
        net = ln['net']
        if net is None and ln['qty'] is not None and ln['price'] is not None:
            gross = ln['qty'] * ln['price']
            base = ln['base']
            net = r2(gross) if base is None or base == 0 else r2(gross / base)
            for is_charge, amount in ln['acs']:
                net = net + z(amount) if is_charge else net - z(amount)
        line_sum += z(net)
        group(ln['cat'], ln['rate'])['taxable'] += z(net)
    for d in inv['docs']:
        amount = d['amount']
        if amount is None and d['base'] is not None and d['pct'] is not None:
            amount = r2(d['base'] * d['pct'] / 100)
        g = group(d['cat'], d['rate'])
        if d['charge']:
            charge += z(amount)
            g['taxable'] += z(amount)
        else:
            allow += z(amount)
            g['taxable'] -= z(amount)
    tax = Decimal(0)
    parts = []
    for k in order:
        g = groups[k]
        taxable = r2(g['taxable'])
        t = r2(taxable * z(g['rate']) / 100)
        tax += t
        parts.append('%s/%s/%s/%s' % (g['cat'], canon(g['rate']), canon(taxable), canon(t)))
    line_total = r2(line_sum)
    excl = line_total - r2(allow) + r2(charge)
    incl = excl + tax
    payable = incl - z(inv['prepaid']) + z(inv['rounding'])
    for t in inv['third']:
        payable += z(t)
    return ' '.join([canon(line_total), canon(excl), canon(tax), canon(incl), canon(payable)] + parts)


inv = None
for raw in (open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin):
    f = raw.split()
    if not f:
        continue
    if f[0] == 'invoice':
        inv = {'lines': [], 'docs': [], 'prepaid': None, 'rounding': None, 'third': []}
    elif f[0] == 'line':
        acs = [(f[i] == 'c', dec(f[i + 1])) for i in range(7, len(f), 2)]
        inv['lines'].append({'qty': dec(f[1]), 'price': dec(f[2]), 'base': dec(f[3]), 'net': dec(f[4]),
                             'cat': f[5], 'rate': dec(f[6]), 'acs': acs})
    elif f[0] == 'doc':
        inv['docs'].append({'charge': f[1] == 'c', 'amount': dec(f[2]), 'base': dec(f[3]), 'pct': dec(f[4]),
                            'cat': f[5], 'rate': dec(f[6])})
    elif f[0] == 'prepaid':
        inv['prepaid'] = dec(f[1])
    elif f[0] == 'rounding':
        inv['rounding'] = dec(f[1])
    elif f[0] == 'third':
        inv['third'].append(dec(f[1]))
    elif f[0] == 'end':
        print(compute(inv))
