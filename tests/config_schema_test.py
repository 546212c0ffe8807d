#!/usr/bin/python3
"""The runner's JSON Schema: every example in examples/ conforms to it, the
mistakes the runner refuses are refused by it too, and the README's table of
the file's keys says what it says."""
import json
import pathlib
import sys

import jsonschema

source = pathlib.Path(sys.argv[1])
schema = json.loads((source / "runner" / "config.schema.json").read_text())
jsonschema.Draft7Validator.check_schema(schema)
validator = jsonschema.Draft7Validator(schema)
failures = []

examples = sorted((source / "examples").rglob("*.json"))
if not examples:
    failures.append("no examples found")
for example in examples:
    for error in validator.iter_errors(json.loads(example.read_text())):
        failures.append(f"{example.name}: {error.json_path}: {error.message}")


def config(device_settings=None, item=None):
    return {"device": {"address": "http://h/", "settings": device_settings or {}},
            "items": [dict({"name": "a"}, **(item or {}))]}


refused = {
    "a misspelt device setting": config({"timout": "5"}),
    "a misspelt item setting": config(item={"settings": {"hedaer": "{A: b}"}}),
    "a setting of the other level": config(item={"settings": {"timeout": "5"}}),
    "a method word for the type": config(item={"settings": {"type": "GET"}}),
    "an encoding that is no choice": config(item={"settings": {"encoding": "url"}}),
    "a number with a unit": config({"timeout": "5s"}),
    "an empty number": config({"timeout": ""}),
    "a number that is not a text": config({"timeout": 5}),
    "an unknown item key": config(item={"method": "GET"}),
    "a mapping that is no boolean": config(item={"mapping": "yes"}),
    "an item without a name": {"device": {"address": "http://h/"}, "items": [{}]},
    "no address": {"device": {}, "items": []},
    "an unknown top-level key": {"device": {"address": "http://h/"}, "items": [], "item": []},
}
for name, document in refused.items():
    if validator.is_valid(document):
        failures.append(f"accepted: {name}")


# The README's table of the file's keys: | `key` | type | required | default |
def structure(node, path):
    """(path, node, required) for every key of the file's own structure."""
    for key, child in node.get("properties", {}).items():
        here = f"{path}{key}"
        yield here, child, key in node.get("required", [])
        if here.endswith("settings"):
            continue  # the settings are the plugin's table, not the file's
        if child.get("type") == "object":
            yield from structure(child, here + ".")
        elif child.get("type") == "array":
            yield from structure(child["items"], here + "[].")


types = {"object": "object", "string": "text", "array": "list of objects", "boolean": "true or false"}
rows = {}
for line in (source / "README.md").read_text().splitlines():
    if line.startswith("| `device") or line.startswith("| `items"):
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        rows[cells[0].strip("`")] = cells
for path, node, required in structure(schema, ""):
    row = rows.pop(path, None)
    if row is None or len(row) != 4:
        failures.append(f"README: no row of four cells for {path}")
        continue
    if not row[1].startswith(types[node["type"]]):
        failures.append(f"README: {path} is of type {row[1]}, the schema says {node['type']}")
    if row[2] != ("yes" if required else "no"):
        failures.append(f"README: {path} required: {row[2]}")
    if "default" in node and row[3] != "`" + json.dumps(node["default"]) + "`":
        failures.append(f"README: {path} default {row[3]}, the schema says {json.dumps(node['default'])}")
for path in rows:
    failures.append(f"README: {path} is not in the schema")

for failure in failures:
    print(failure)
print(f"{len(examples)} examples conform, {len(refused)} mistakes refused, the README agrees"
      if not failures else "FAILED")
sys.exit(1 if failures else 0)
