#!/usr/bin/python3
"""The runner's JSON Schema: every example in examples/ conforms to it, it
takes and refuses the files the runner takes and refuses, and the README's
table of the file's keys says what it says.
    config_schema_test.py SOURCE [RUNNER]"""
import json
import pathlib
import subprocess
import sys
import tempfile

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


# One table of what a file may hold, judged by the schema and by the runner
# alike (a dry run: 78 when it refuses the file).
cases = [
    ("a misspelt device setting", config({"timout": "5"}), False),
    ("a misspelt item setting", config(item={"settings": {"hedaer": "{A: b}"}}), False),
    ("a setting of the other level", config(item={"settings": {"timeout": "5"}}), False),
    ("a method word for the type", config(item={"settings": {"type": "GET"}}), False),
    ("an encoding that is no choice", config(item={"settings": {"encoding": "url"}}), False),
    ("a number with a unit", config({"timeout": "5s"}), False),
    ("an empty number", config({"timeout": ""}), False),
    ("a number that is not a text", config({"timeout": 5}), False),
    ("a number beyond 32 bits", config({"timeout": "2147483648"}), False),
    ("a number below 32 bits", config({"timeout": "-2147483649"}), False),
    ("the largest number", config({"timeout": "2147483647"}), True),
    ("the smallest number, with a sign and zeros", config({"timeout": "-002147483648"}), True),
    ("a number with a plus", config({"timeout": "+5"}), True),
    ("an unknown item key", config(item={"method": "GET"}), False),
    ("a mapping that is no boolean", config(item={"mapping": "yes"}), False),
    ("an item without a name", {"device": {"address": "http://h/"}, "items": [{}]}, False),
    ("no address", {"device": {}, "items": [{"name": "a"}]}, False),
    ("an unknown top-level key", {"device": {"address": "http://h/"}, "items": [{"name": "a"}], "item": []},
     False),
    ("an ftp address", {"device": {"address": "ftp://h/"}, "items": [{"name": "a"}]}, False),
    ("an address without a host", {"device": {"address": "http:///x"}, "items": [{"name": "a"}]}, False),
    ("an address without a scheme", {"device": {"address": "h:8080/x"}, "items": [{"name": "a"}]}, False),
    ("an address with blanks at its ends", {"device": {"address": " http://h/ "}, "items": [{"name": "a"}]},
     True),
    ("an address in capitals", {"device": {"address": "HTTPS://H/"}, "items": [{"name": "a"}]}, True),
]
runner = sys.argv[2] if len(sys.argv) > 2 else None
with tempfile.TemporaryDirectory() as scratch:
    for name, document, accepted in cases:
        if validator.is_valid(document) != accepted:
            failures.append(f"the schema {'refused' if accepted else 'accepted'}: {name}")
        if runner:
            path = pathlib.Path(scratch, "case.json")
            path.write_text(json.dumps(document))
            run = subprocess.run([runner, "--dry-run", str(path)], capture_output=True, text=True)
            if (run.returncode != 78) != accepted:
                failures.append(f"the runner {'refused' if accepted else 'accepted'} (exit "
                                f"{run.returncode}): {name}: {run.stderr.strip()}")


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
print(f"{len(examples)} examples conform, the schema and the runner judge {len(cases)} files alike, "
      "the README agrees"
      if not failures else "FAILED")
sys.exit(1 if failures else 0)
