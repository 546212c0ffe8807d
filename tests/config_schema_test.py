#!/usr/bin/python3
"""The runner's JSON Schema: every example in examples/ conforms to it, and
the mistakes the runner refuses are refused by it too."""
import json
import pathlib
import sys

import jsonschema

source = pathlib.Path(sys.argv[1])
schema = json.loads((source / "runner" / "config.schema.json").read_text())
jsonschema.Draft7Validator.check_schema(schema)
validator = jsonschema.Draft7Validator(schema)
failures = []

examples = sorted((source / "examples").glob("*.json"))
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

for failure in failures:
    print(failure)
print(f"{len(examples)} examples conform, {len(refused)} mistakes refused" if not failures else "FAILED")
sys.exit(1 if failures else 0)
