#!/usr/bin/python3
"""Every block of steps in the recipes' document is run, as written, by a
server test: a block that no test runs could break unseen."""
import pathlib
import re
import sys

source = pathlib.Path(sys.argv[1])
document = (source / "examples" / "servers" / "README.md").read_text()
blocks = set(re.findall(r"^<!-- steps: (\S+) -->$", document, re.M))
run = set()
for test in sorted((source / "tests" / "servers").glob("*_test.sh")):
    run |= set(re.findall(r"(?:\$\(|^\s*)steps (\w+)", test.read_text(), re.M))
unrun = sorted(blocks - run)
missing = sorted(run - blocks)
for name in unrun:
    print(f"examples/servers/README.md: the steps for {name} are run by no test in tests/servers")
for name in missing:
    print(f"tests/servers: steps {name} has no block in examples/servers/README.md")
if not blocks:
    print("examples/servers/README.md: no blocks of steps found")
sys.exit(1 if unrun or missing or not blocks else 0)
