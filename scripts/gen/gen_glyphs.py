#!/usr/bin/python3
"""Writes the glyph table of the ribbon into the build folder: the SVG text of every glyph
key, zlib-compressed, and an assembler file that embeds it with .incbin.

  gen_glyphs.py --source-root DIR --out-dir DIR [--icons DIR] [--svg-dir DIR]

The artwork is the npm package @fluentui/svg-icons at the pinned version that
scripts/install-deps fetches into the cache folder; the names the package lacks are drawn by us
(ui/ribbon/glyphs/drawn). Colours are normalised: plain icons name no colour, base-colour icons
paint "#2F3B46" (accents in "currentColor"), fixed colours stay; the white collections paint
every colour "#FFFFFF". With --svg-dir every drawing is also written as a file (for checks).
"""
import argparse
import os
import re
import struct
import sys
import zlib

from gen_resources import write_if_changed

PACKAGE = "fluentui-svg-icons-1.1.343"
BASE = "#2F3B46"
WHITE = "#FFFFFF"
QUICK_ACCESS = ["ARROW_HOOK_UP_LEFT", "ARROW_HOOK_UP_RIGHT", "Save"]

# Base-colour icons besides the _thin ones.
BASE_COLOUR = {"add_square_multiple", "AddIns", "AddressBook", "Archive", "calendar_people", "Categories",
               "color_swatch", "Delete", "drawer_add", "EmailFilter", "FollowUp", "Forward", "Ignore", "JunkMail",
               "MAIL_ADD", "MarkReadUnread", "Meeting", "MoreRespond", "Move", "Reply", "ReplyAll", "Rules"}
# Icons with colours of their own: the package's colour style.
FIXED_COLOUR = {"archive_clock", "arrow_square", "building_store", "chat_more", "checkbox", "Delete",
                "fast_forward_circle", "flag_pride", "flag_pride_intersex_inclusive_progress",
                "flag_pride_philadelphia", "flag_pride_progress", "FollowUp", "Ignore", "JunkMail", "org", "paw",
                "people_home", "wifi"}
# Names whose meaning the package draws under another name (compared without letter case).
ALIASES = {
    "addins": "apps_add_in", "addressbook": "book_contacts", "categories": "tag_multiple",
    "emailfilter": "filter", "followup": "flag", "follow_up": "flag", "forward": "arrow_forward",
    "ignore": "mail_prohibited", "junkmail": "mail_warning", "markreadunread": "mail_read",
    "mark_read_unread": "mail_read", "meeting": "people_team", "morerespond": "mail_arrow_double_back",
    "move": "folder_arrow_right", "reply": "arrow_reply", "replyall": "arrow_reply_all",
    "reply_all": "arrow_reply_all", "rules": "mail_list", "calendar_people": "calendar_person",
    "mail_search": "search", "save_attachment": "attach_arrow_right", "task_list": "task_list_ltr",
}
SHAPES = re.compile(r"<(path|rect|circle|ellipse|polygon|polyline|line)\b")
ROOT = re.compile(r"<svg\b([^>]*)>")


def fail(msg):
    sys.stderr.write(f"gen_glyphs: {msg}\n")
    raise SystemExit(1)


def cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "zefpdf", PACKAGE, "icons")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class Artwork:
    def __init__(self, icons, drawn):
        self.icons = icons
        self.files = set(os.listdir(icons))
        self.drawn = drawn

    def find(self, base, styles, sizes=(24, 20)):
        for style in styles:
            for size in sizes:
                name = f"{base}_{size}_{style}.svg"
                if name in self.files:
                    return os.path.join(self.icons, name)
        return None

    def source(self, name):
        """The file that draws a glyph name, and whether it keeps colours of its own."""
        own = os.path.join(self.drawn, name + ".svg")
        if os.path.exists(own):
            return own, False
        thin = name.endswith("_thin")
        base = name[:-5] if thin else name
        candidates = [base, base.lower(), re.sub(r"(?<=[a-z0-9])([A-Z])", r"_\1", base).lower()]
        alias = ALIASES.get(base.lower())
        if alias:
            candidates.append(alias)
        for b in candidates:
            if name in FIXED_COLOUR:
                found = self.find(b, ["color"])
                if found:
                    return found, True
            if thin:
                found = self.find(b, ["light"], (32, 28, 24, 20))
                if found:
                    return found, False
            found = self.find(b, ["regular", "filled"]) or self.find(b, ["regular", "filled", "color"], (32, 28, 16))
            if found:
                return found, found.endswith("_color.svg")
        return None, False


def check_root(name, svg):
    m = ROOT.search(svg)
    if not m:
        fail(f"{name}: kein svg-Element")
    attrs = m.group(1)
    w = re.search(r'\swidth="([0-9.]+)"', attrs)
    h = re.search(r'\sheight="([0-9.]+)"', attrs)
    vb = re.search(r'\sviewBox="([^"]+)"', attrs)
    if not (w and h and vb) or vb.group(1).split() != ["0", "0", w.group(1), h.group(1)]:
        fail(f"{name}: Breite, Höhe und viewBox passen nicht zusammen")


def paint_shapes(svg, colour):
    """Gives every shape without a fill of its own the colour."""
    def one(m):
        tag_end = svg.find(">", m.end())
        attrs = svg[m.end():tag_end]
        if re.search(r"\sfill=", attrs):
            return m.group(0)
        return f'{m.group(0)} fill="{colour}"'
    return SHAPES.sub(one, svg)


def colour_variant(name, svg, fixed):
    svg = svg.strip()
    svg = re.sub(r'\sfill="#242424"', "", svg) if not fixed else svg
    if fixed:
        return svg
    if name.endswith("_thin") or name in BASE_COLOUR or name in QUICK_ACCESS:
        if "currentColor" in svg:
            return svg
        return paint_shapes(svg, BASE)
    return svg


def white_variant(name, svg, base_colour):
    keep_accent = name == "color_swatch"
    def paint(m):
        value = m.group(2)
        if value == "none" or (keep_accent and value == "currentColor"):
            return m.group(0)
        return f'{m.group(1)}="{WHITE}"'
    svg = re.sub(r'\b(fill|stroke|stop-color)="([^"]*)"', paint, svg)
    if not base_colour:
        # The root paints what has no colour of its own; width follows it.
        svg = re.sub(r"<svg\b([^>]*?)\swidth=", lambda m: f'<svg{m.group(1)} fill="{WHITE}" width=', svg, count=1)
        svg = re.sub(r'(<svg\b[^>]*?\sfill="#FFFFFF"[^>]*?)\sfill="none"', r"\1", svg, count=1)
    return svg


def build(root, icons):
    names = read(os.path.join(root, "ui/ribbon/glyphs/names.txt")).split()
    art = Artwork(icons, os.path.join(root, "ui/ribbon/glyphs/drawn"))
    colour = {}
    fixed_of = {}
    for name in QUICK_ACCESS + names:
        if name in colour:
            continue
        path, fixed = art.source(name)
        if not path:
            fail(f"{name}: keine Zeichnung (weder im Paket noch in ui/ribbon/glyphs/drawn)")
        svg = colour_variant(name, read(path), fixed)
        check_root(name, svg)
        colour[name] = svg
        fixed_of[name] = fixed
    records = []
    for coll, white in (("QuickAccessColor", False), ("QuickAccessWhite", True)):
        for name in QUICK_ACCESS:
            svg = white_variant(name, colour[name], True) if white else colour[name]
            records.append((f"ZRSVG_{coll}__{name}", name, svg))
    for coll, white in (("RibbonIconsColor", False), ("RibbonIconsWhite", True)):
        for name in names:
            svg = colour[name]
            if white:
                base = name.endswith("_thin") or name in BASE_COLOUR
                svg = white_variant(name, svg, base)
                name = "mail_add" if name == "MAIL_ADD" else name
            records.append((f"ZRSVG_{coll}__{name}", name, svg))
    return records


def pack(records):
    raw = bytearray(struct.pack("<I", len(records)))
    for key, name, svg in records:
        for text, fmt in ((key, "<H"), (name, "<H"), (svg, "<I")):
            b = text.encode("utf-8")
            raw += struct.pack(fmt, len(b)) + b
    return struct.pack("<I", len(raw)) + zlib.compress(bytes(raw), 9)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source-root", required=True)
    ap.add_argument("--out-dir", required=True)
    ap.add_argument("--icons", default=cache_dir())
    ap.add_argument("--svg-dir")
    args = ap.parse_args()
    if not os.path.isdir(args.icons):
        fail(f"die Glyph-Grafiken fehlen ({args.icons}): bitte scripts/install-deps ausführen")
    records = build(args.source_root, args.icons)
    keys = [r[0] for r in records]
    if len(set(keys)) != len(keys):
        fail("doppelter Glyph-Schlüssel")
    os.makedirs(args.out_dir, exist_ok=True)
    blob = pack(records)
    bin_path = os.path.join(args.out_dir, "glyphs.bin")
    write_if_changed(bin_path, blob)
    digest = zlib.crc32(blob)
    asm = [f"/* glyph table, crc {digest:08x} */", '\t.section .rodata', "\t.balign 8",
           "\t.globl zefRibbonGlyphData", "zefRibbonGlyphData:", f'\t.incbin "{bin_path}"',
           "\t.globl zefRibbonGlyphDataEnd", "zefRibbonGlyphDataEnd:", '\t.section .note.GNU-stack,"",@progbits', ""]
    write_if_changed(os.path.join(args.out_dir, "glyphs.S"), "\n".join(asm).encode("utf-8"))
    if args.svg_dir:
        os.makedirs(args.svg_dir, exist_ok=True)
        for key, _, svg in records:
            write_if_changed(os.path.join(args.svg_dir, key + ".svg"), svg.encode("utf-8"))


if __name__ == "__main__":
    main()
