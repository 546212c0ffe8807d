#!/usr/bin/python3
"""Every JSON line the documents show as the runner's output conforms to
output.schema.json, and every configuration they show to config.schema.json:
the README, the recipes' document, DEVELOPING.md and the manual page's
source."""
import json
import pathlib
import re
import sys

import jsonschema

source = pathlib.Path(sys.argv[1])
validators = {
    name: jsonschema.Draft7Validator(json.loads((source / "runner" / f"{name}.schema.json").read_text()))
    for name in ("output", "config")
}
documents = [source / "README.md", source / "DEVELOPING.md", source / "examples" / "servers" / "README.md",
             source / "packaging" / "rest_api_runner.h2m"]
failures = []
checked = {"output": 0, "config": 0}


def check(document, where, value):
    if not isinstance(value, dict):
        return
    kind = "output" if "kind" in value else "config" if "device" in value else None
    if kind is None:
        return
    checked[kind] += 1
    for error in validators[kind].iter_errors(value):
        failures.append(f"{document.name}:{where}: {error.json_path}: {error.message}")


for document in documents:
    if not document.exists():
        failures.append(f"{document}: missing")
        continue
    text = document.read_text()
    # Fenced blocks (Markdown) and indented blocks after .nf (the manual page).
    for block in re.finditer(r"^```[a-z]*\n(.*?)^```|^\.nf\n(.*?)^\.fi", text, re.S | re.M):
        body = block.group(1) or block.group(2)
        line = text.count("\n", 0, block.start()) + 1
        try:
            check(document, line, json.loads(body))
            continue
        except ValueError:
            pass
        for offset, row in enumerate(body.splitlines(), 1):
            row = row.strip().replace("\\(dq", '"').replace("\\e", "\\")
            # A shell line may pipe or quote a JSON text: take it from its first "{".
            start = row.find("{")
            if start < 0:
                continue
            try:
                value, _ = json.JSONDecoder().raw_decode(row[start:])
            except ValueError:
                continue
            check(document, line + offset, value)

if not checked["output"]:
    failures.append("no output line found in the documents")
if not checked["config"]:
    failures.append("no configuration found in the documents")
for failure in failures:
    print(failure)
print(f"{checked['output']} output lines and {checked['config']} configurations checked")
print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
sys.exit(1 if failures else 0)
