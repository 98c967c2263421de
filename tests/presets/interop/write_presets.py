#!/usr/bin/env python3
"""Writes one preset, made by hand, in both file forms: plain JSON with the json module
and gzip with the gzip module. Usage: write_presets.py GOLDEN_FOLDER OUT_FOLDER
Every trigger record of the golden folder goes into the preset's global app."""
import base64, gzip, json, os, sys

golden, out = sys.argv[1], sys.argv[2]
triggers = []
for name in sorted(os.listdir(golden)):
    if name.endswith(".json"):
        with open(os.path.join(golden, name), encoding="utf-8") as f:
            triggers.append(json.load(f))

def preset_base64(data):
    return base64.b64encode(data).decode("ascii").replace("/", "_")

preset = {
    "PVLPresetName": "From Python",
    "PVLPresetColor": "200.000000, 10.000000, 20.000000, 255.000000",
    "PVLPresetUUID": "6F0E2C1A-3B44-4C55-9D66-77889900AABB",
    "PVLPresetContent": [
        {"PVLAppBundleIdentifier": "PV.G", "PVLAppName": "Global", "PVLAppAutoInvertIcon": 0,
         "PVLTriggers": triggers},
        {"PVLActivationGroupName": "Night", "PVLAppName": "Night group", "PVLAppProcessMatchMode": 3,
         "PVLActivationGroupCondition": preset_base64(b"\xff\xfe?condition"),
         "PVLAppSpecificSettings": {"PVLTouchBarMode": 2, "PVLAppConfig": "x"},
         "PVLTriggers": []},
    ],
    "PVLPresetSnapAreas": [
        {"PVLDisplayIsBuiltIn": 1, "PVLDisplayModel": 7, "PVLDisplayResolution": "{1920, 1080}",
         "PVLDisplaySnappedDragpoints": [
             {"PVLSnapAreaUUID": "SNAP-1", "PVLSnapAreaFrame": "{{0, 0}, {10, 10}}",
              "PVLSnapAreaLabelData": preset_base64(b"\xfb\xff\xbf label"),
              "PVLSnapAreaShowsForApps": [{"PVLSnapAreaAppBundleIdentifier": "org.example.app",
                                           "PVLSnapAreaAppName": "App"}]}],
         "PVLDisplayDisplayedDragpoints": []},
    ],
}
text = json.dumps(preset, indent=2, ensure_ascii=False).encode("utf-8")
with open(os.path.join(out, "python.pvlpreset"), "wb") as f:
    f.write(text)
with gzip.open(os.path.join(out, "python.pvlpresetcompressed"), "wb") as f:
    f.write(text)
print(len(triggers))
