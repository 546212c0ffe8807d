#!/usr/bin/env python3
"""Splits the instructions of one callgrind dump into the parts the
instruction counts report: the whole dump, what calls into
curl_easy_perform cost (libcurl's transfers), and what calls into the host
library cost (its services: logging, mappings), each call edge counted with
its inclusive cost from the side of its caller. Prints "total perform host".

A function's object is the one its own cost block stands under, so that the
split does not depend on how the dump compresses the names of callees."""
import re
import sys

HOST_OBJECT = re.compile(r"/libvirel\.so\.1(\.[0-9.]*)?$")
CURL_OBJECT = re.compile(r"/libcurl[^/]*\.so[.0-9]*$")
NAMED = re.compile(r"^(ob|fl|fi|fe|fn|cob|cfi|cfl|cfn)=(?:\((\d+)\))?\s*(.*)$")


def costs(path):
    names = {}  # (kind, id) -> name, kinds "ob", "fl" (files) and "fn"
    object_of = {}  # function id -> object id
    edges = []  # (caller function id, callee function id, inclusive cost)
    total = 0
    current = {"ob": None, "fn": None, "cfn": None}
    pending_call = False
    with open(path, encoding="utf-8", errors="replace") as dump:
        for line in dump:
            line = line.rstrip("\n")
            if pending_call:
                fields = line.split()
                edges.append((current["fn"], current["cfn"], int(fields[1]) if len(fields) > 1 else 0))
                pending_call = False
                continue
            match = NAMED.match(line)
            if match:
                kind, ident, name = match.groups()
                space = {"cob": "ob", "cfi": "fl", "cfl": "fl", "fi": "fl", "fe": "fl", "cfn": "fn"}.get(kind, kind)
                key = ident if ident is not None else name
                if name:
                    names[(space, key)] = name
                if kind in ("ob", "fn", "cfn"):
                    current[kind] = key
                if kind == "fn":
                    object_of.setdefault(key, current["ob"])
                continue
            if line.startswith("calls="):
                pending_call = True
            elif line.startswith("summary:"):
                total = int(line.split()[1])

    def object_name(function):
        return names.get(("ob", object_of.get(function)), "")

    def function_name(function):
        return names.get(("fn", function), "")

    perform = host = 0
    for caller, callee, cost in edges:
        caller_object, callee_object = object_name(caller), object_name(callee)
        if function_name(callee) == "curl_easy_perform" and not CURL_OBJECT.search(caller_object):
            perform += cost
        elif HOST_OBJECT.search(callee_object) and not HOST_OBJECT.search(caller_object):
            host += cost
    return total, perform, host


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: callgrind_costs.py CALLGRIND_OUT_FILE")
    print(*costs(sys.argv[1]))
