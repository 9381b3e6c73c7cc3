"""Moves one docked side panel of the saved window layout into a floating window, as if the user
had left it floating at quit. Prints the panel's id. Usage: float_layout.py SETTINGS_JSON"""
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


def take_panel(node):
    """Removes and returns a side panel from a group that keeps another panel, or a whole group."""
    if node.get("type") == "tabs":
        return None
    for child in node.get("children", []):
        if child.get("type") == "tabs":
            panels = child.get("panels", [])
            side = [p for p in panels if p not in ("start", "dokument", "document")]
            if side and len(panels) > 1:
                p = side[-1]
                panels.remove(p)
                if child.get("active") == p:
                    child["active"] = panels[0]
                return p
        else:
            p = take_panel(child)
            if p:
                return p
    return None


panel = take_panel(layout["main"]["root"])
if not panel:
    sys.exit("no side panel to float")
layout["floating"].append({
    "id": "f9",
    "bounds": {"x": 640, "y": 160, "width": 320, "height": 420},
    "root": {"type": "tabs", "id": "g99", "size": 0, "active": panel, "panels": [panel]},
})
holder["fenster.layout"] = json.dumps(layout)
with open(path, "w", encoding="utf-8-sig") as f:
    json.dump(settings, f, ensure_ascii=False)
print(panel)
