#!/usr/bin/python3
"""The links of the README and of the recipes' document lead somewhere: a
relative link names a file of the tree, and an anchor a heading of the
document it points into (as the Markdown renderers make them). The README
as an installation keeps it (without its source-tree parts) links only to
what is installed beside it: its own headings and the examples."""
import pathlib
import re
import sys

source = pathlib.Path(sys.argv[1])
documents = [source / "README.md", source / "examples" / "servers" / "README.md"]
failures, links = [], 0


def anchors(document):
    """The anchors of a document's headings: lower case, punctuation dropped,
    blanks as "-"."""
    found = set()
    for line in document.read_text().splitlines():
        heading = re.match(r"^#+ (.*)$", line)
        if heading:
            text = re.sub(r"[^\w\- ]", "", heading.group(1).lower().replace("`", ""))
            found.add(text.replace(" ", "-"))
    return found


for document in documents:
    text = document.read_text()
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"^[a-z]+:", target):
            continue  # no test reaches beyond this machine
        links += 1
        path, _, anchor = target.partition("#")
        file = (document.parent / path).resolve() if path else document
        if not file.exists():
            failures.append(f"{document.relative_to(source)}: {target}: no such file")
        elif anchor and anchor not in anchors(file):
            failures.append(f"{document.relative_to(source)}: {target}: no such heading")

installed = re.sub(r"<!-- source tree -->.*?<!-- /source tree -->\n", "",
                   (source / "README.md").read_text(), flags=re.S)
for target in re.findall(r"\]\(([^)\s]+)\)", installed):
    if not re.match(r"^([a-z]+:|#|examples/)", target):
        failures.append(f"README.md: {target}: not installed, so it belongs in a source-tree part")

for failure in failures:
    print(failure)
print(f"{links} links checked")
print(f"{0 if failures or not links else 1} passed, {1 if failures or not links else 0} failed")
sys.exit(1 if failures or not links else 0)
