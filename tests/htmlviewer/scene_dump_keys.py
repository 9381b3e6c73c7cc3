"""Key order of every record kind in a scene dump, read with Python's own JSON parser.

Usage: scene_dump_keys.py DUMP.json. Prints one line per record kind: the kind, a tab and the
keys of its first occurrence joined by ","; items print one line each ("item.N"), since their
optional keys differ. Duplicate keys fail the run.
"""
import json
import sys


def pairs(items):
    keys = [k for k, _ in items]
    if len(keys) != len(set(keys)):
        raise SystemExit("duplicate key in " + ",".join(keys))
    return KeyedDict(items)


class KeyedDict(dict):
    def __init__(self, items):
        super().__init__(items)
        self.order = [k for k, _ in items]


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        dump = json.load(f, object_pairs_hook=pairs)
    out = []

    def emit(kind, obj):
        if obj is not None:
            out.append(kind + "\t" + ",".join(obj.order))

    def first(array):
        return array[0] if array else None

    emit("top", dump)
    for i, item in enumerate(dump["items"]):
        emit("item.%d" % i, item)
    items = dump["items"]
    emit("rect", first(items)["rect"] if items else None)
    emit("textToken", next((t for it in items for t in it["textTokens"]), None))
    emit("textBreakToken", next((it["textBreakToken"] for it in items if "textBreakToken" in it), None))
    emit("tableRow", next((r for it in items for r in it["tableRows"]), None))
    emit("tableCell", next((c for it in items for c in it["tableCells"]), None))
    emit("solverTrace", first(items)["tableSolverTrace"] if items else None)
    emit("rowSpanAdjustment", next((a for it in items for a in it["tableSolverTrace"]["rowSpanAdjustments"]), None))
    for kind in ("layoutKernelConstraintSpaces", "layoutKernelFragments", "layoutFragments", "layoutObjects",
                 "fragmentTreeNodes", "paintChunks", "clipNodes", "effectNodes", "transformNodes", "paintLayers",
                 "dirtyFragments", "stackingContexts", "textProbes", "imageProbes"):
        emit(kind, first(dump[kind]))
    emit("matrix", first(dump["transformNodes"])["localMatrix"] if dump["transformNodes"] else None)
    print("\n".join(out))


if __name__ == "__main__":
    main()
