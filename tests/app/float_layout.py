"""Moves the docked attachments panel and the start page of the saved window layout into floating windows
of their own, as if the user had left them floating at quit. The start page cannot be closed, so
its window refuses a close. Prints the panels' ids. Usage: float_layout.py SETTINGS_JSON"""
import json
import sys

path = sys.argv[1]
with open(path, encoding="utf-8-sig") as f:
    settings = json.load(f)


def find_key(obj, key):
    if isinstance(obj, dict):
        if key in obj:
            return obj
        for v in obj.values():
            found = find_key(v, key)
            if found is not None:
                return found
    return None


holder = find_key(settings, "fenster.layout")
if holder is None:
    sys.exit("no layout saved")
layout = json.loads(holder["fenster.layout"])


def take_panel(node, wanted):
    """Removes and returns a panel wanted() accepts from a group that keeps another panel."""
    for child in node.get("children", []):
        if child.get("type") == "tabs":
            panels = child.get("panels", [])
            found = [p for p in panels if wanted(p)]
            if found and len(panels) > 1:
                p = found[-1]
                panels.remove(p)
                if child.get("active") == p:
                    child["active"] = panels[0]
                return p
        else:
            p = take_panel(child, wanted)
            if p:
                return p
    return None


taken = []
# The attachments panel, as a user drags it out, and the start page.
for n, wanted in enumerate([lambda p: p == "attachments", lambda p: p == "start"]):
    panel = take_panel(layout["main"]["root"], wanted)
    if not panel:
        sys.exit("no panel to float")
    layout["floating"].append({
        "id": "f%d" % (90 + n),
        "bounds": {"x": 200 + 240 * n, "y": 160 + 40 * n, "width": 320, "height": 420},
        "root": {"type": "tabs", "id": "g%d" % (990 + n), "size": 0, "active": panel, "panels": [panel]},
    })
    taken.append(panel)
holder["fenster.layout"] = json.dumps(layout)
with open(path, "w", encoding="utf-8-sig") as f:
    json.dump(settings, f, ensure_ascii=False)
print(" ".join(taken))
