#!/usr/bin/python3
"""Reference answers for the invoice text parsers, one case per line, fields separated by "|".
  dates SEED: date|Y|M|D|ISO or "-"       (Python's calendar for every Y-M-D of 1990-2100, D 1..31)
  ids SEED COUNT: vat|ID|0/1, iban|IBAN|0/1, bic|BIC|0/1, stnr|COMPACT|FORMATTED (python-stdnum)
  countries: country|CODE|LANG|NAME        (iso-codes: English names and six translations)
Identifiers are generated valid numbers and one-character corruptions; only numbers in the
forms our routines share with python-stdnum are printed."""
import datetime
import gettext
import json
import random
import sys


def dates():
    for y in range(1990, 2101):
        for m in range(1, 13):
            for d in range(1, 32):
                try:
                    iso = datetime.date(y, m, d).isoformat()
                except ValueError:
                    iso = "-"
                print(f"date|{y}|{m}|{d}|{iso}")


def corrupt(rng, s, start, alphabet="0123456789"):
    i = rng.randrange(start, len(s))
    c = rng.choice([a for a in alphabet if a != s[i]])
    return s[:i] + c + s[i + 1:]


def ids(seed, count):
    from stdnum import bic, iban
    from stdnum.de import stnr
    from stdnum.eu import vat
    from stdnum.exceptions import InvalidChecksum, ValidationError

    rng = random.Random(seed)

    def verdict(validate, number):
        try:
            validate(number)
            return "1"
        except InvalidChecksum:
            return "0"
        except ValidationError:
            return None  # outside the forms both sides test

    def digits(n):
        return "".join(rng.choice("0123456789") for _ in range(n))

    # (prefix, body length, module with the check digit)
    vat_forms = [("DE", 9), ("ATU", 8), ("BE", 10), ("BE", 9), ("IT", 11), ("DK", 8),
                 ("FI", 8), ("PL", 10), ("SE", 12)]
    printed = 0
    while printed < count:
        prefix, n = rng.choice(vat_forms)
        body = digits(n)
        if prefix == "SE":
            body = body[:10] + "01"
        if prefix == "IT":
            body = body[:7] + rng.choice(["001", "050", "100", "120"]) + body[10]
        # Make it valid by trying every last check digit, then maybe corrupt it.
        for last in "0123456789":
            cand = body[:-1] + last if prefix != "SE" else body[:9] + last + "01"
            if verdict(vat.validate, prefix + cand) == "1":
                body = cand
                break
        if rng.random() < 0.5:
            body = corrupt(rng, body, 0)
        number = prefix + body
        if prefix == "BE" and not 1 <= int(body[-2:]) <= 97:
            continue  # Belgian check digits run from 01 to 97; python-stdnum also takes 00, 98, 99
        v = verdict(vat.validate, number)
        if v is not None:
            print(f"vat|{number}|{v}")
            printed += 1

    bban_forms = [("DE", "n18"), ("AT", "n16"), ("NL", "a4n10"), ("GB", "a4n14"), ("BE", "n12"),
                  ("FR", "n10c11n2"), ("CH", "n5c12"), ("IT", "a1n10c12"), ("ES", "n20"), ("PL", "n24")]
    alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    for _ in range(count):
        cc, form = rng.choice(bban_forms)
        bban = ""
        i = 0
        while i < len(form):
            kind = form[i]
            j = i + 1
            while j < len(form) and form[j].isdigit():
                j += 1
            k = int(form[i + 1:j])
            pool = {"n": "0123456789", "a": "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "c": alnum}[kind]
            bban += "".join(rng.choice(pool) for _ in range(k))
            i = j
        number = cc + iban.calc_check_digits(cc + "00" + bban) + bban
        if rng.random() < 0.5:
            number = corrupt(rng, number, 2)
        # The mod-97 check only: python-stdnum adds national check digits for some countries.
        v = verdict(lambda n: iban.validate(n, check_country=False), number)
        if v is not None:
            print(f"iban|{number}|{v}")

    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    for _ in range(count // 4):
        code = "".join(rng.choice(letters) for _ in range(6)) + "".join(rng.choice(alnum) for _ in range(2))
        if rng.random() < 0.5:
            code += "".join(rng.choice(alnum) for _ in range(3))
        print(f"bic|{code}|{1 if bic.is_valid(code) else 0}")

    printed = 0
    while printed < count // 4:
        number = digits(rng.choice([10, 11, 13]))
        if stnr.is_valid(number):
            print(f"stnr|{number}|{stnr.format(number)}")
            printed += 1


def countries():
    with open("/usr/share/iso-codes/json/iso_3166-1.json", encoding="utf-8") as f:
        rows = json.load(f)["3166-1"]
    catalogues = {lang: gettext.translation("iso_3166-1", "/usr/share/locale", [lang])
                  for lang in ("de", "fr", "es", "it", "nl", "pl")}
    for row in rows:
        print(f"country|{row['alpha_2']}|en|{row['name']}")
        for lang, cat in catalogues.items():
            name = cat.gettext(row["name"])
            if name != row["name"]:
                print(f"country|{row['alpha_2']}|{lang}|{name}")


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "dates":
        dates()
    elif mode == "ids":
        ids(int(sys.argv[2]), int(sys.argv[3]))
    else:
        countries()
