#!/usr/bin/python3
"""Reads an strace log (strace -f -y) and prints every path that a traced
process wrote, made, renamed, linked or removed outside the allowed folders,
one per line with the call that did it.
    written_paths.py TRACE ALLOWED_DIR..."""
import os
import re
import sys

trace, allowed = sys.argv[1], [os.path.realpath(d) for d in sys.argv[2:]] + ["/dev", "/proc"]
writing_flags = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND")
line_re = re.compile(r"^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)(?:<([^>]*)>)?")
fd_path = re.compile(r"^(?:AT_FDCWD|\d+<([^>]*)>)$")
# Calls that change the tree, with the indexes of their (dirfd, path) pairs
# or lone paths.
calls = {
    "mkdir": [(None, 0)], "rmdir": [(None, 0)], "unlink": [(None, 0)], "truncate": [(None, 0)],
    "mknod": [(None, 0)], "creat": [(None, 0)], "open": [(None, 0)], "openat": [(0, 1)],
    "openat2": [(0, 1)], "mkdirat": [(0, 1)], "unlinkat": [(0, 1)], "mknodat": [(0, 1)],
    "rename": [(None, 0), (None, 1)], "renameat": [(0, 1), (2, 3)], "renameat2": [(0, 1), (2, 3)],
    "link": [(None, 1)], "linkat": [(2, 3)], "symlink": [(None, 1)], "symlinkat": [(1, 2)],
}


def arguments(text):
    """The top-level arguments of a call, split at commas outside quotes and brackets."""
    parts, depth, quoted, current, escape = [], 0, False, "", False
    for c in text:
        if quoted:
            current += c
            if escape:
                escape = False
            elif c == "\\":
                escape = True
            elif c == '"':
                quoted = False
            continue
        if c == '"':
            quoted = True
        elif c in "{[(":
            depth += 1
        elif c in "}])":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(current.strip())
            current = ""
            continue
        current += c
    parts.append(current.strip())
    return parts


def text(argument):
    return argument[1:-1] if argument.startswith('"') and argument.endswith('"') else None


# Join each call that strace split around another process's lines.
pending, lines = {}, []
for raw in open(trace, errors="replace"):
    raw = raw.rstrip("\n")
    m = re.match(r"^(\d+)\s+(.*) <unfinished \.\.\.>$", raw)
    if m:
        pending[m.group(1)] = m.group(2)
        continue
    m = re.match(r"^(\d+)\s+<\.\.\. \w+ resumed>(.*)$", raw)
    if m:
        raw = f"{m.group(1)} {pending.pop(m.group(1), '')}{m.group(2)}"
    lines.append(raw)

parent = {}
for raw in lines:
    m = line_re.match(raw)
    if m and m.group(2) in ("clone", "clone3", "fork", "vfork") and int(m.group(4)) > 0:
        parent[m.group(4)] = m.group(1)

cwd, start = {}, os.getcwd()


def where(pid):
    if pid not in cwd:
        cwd[pid] = where(parent[pid]) if pid in parent else start
    return cwd[pid]


def resolve(pid, dirfd, path):
    if path.startswith("/"):
        return os.path.normpath(path)
    base = where(pid)
    if dirfd is not None:
        m = fd_path.match(dirfd)
        if m and m.group(1):
            base = m.group(1)
    return os.path.normpath(os.path.join(base, path))


found = set()
for raw in lines:
    m = line_re.match(raw)
    if not m:
        continue
    pid, call, args, result, result_path = m.groups()
    if int(result) < 0:
        continue  # nothing was written
    args = arguments(args)
    if call == "chdir" and text(args[0]) is not None:
        cwd[pid] = resolve(pid, None, text(args[0]))
        continue
    if call == "fchdir":
        fd = fd_path.match(args[0])
        if fd and fd.group(1):
            cwd[pid] = fd.group(1)
        continue
    if call == "bind":
        socket = re.search(r'sun_path="([^"]*)"', args[1] if len(args) > 1 else "")
        paths = [resolve(pid, None, socket.group(1))] if socket and socket.group(1) else []
    elif call in calls:
        if call in ("open", "openat", "openat2") and not writing_flags.search(" ".join(args[1:])):
            continue
        if call in ("open", "openat", "openat2", "creat") and result_path:
            paths = [result_path]
        else:
            paths = []
            for dirfd, index in calls[call]:
                if index < len(args) and text(args[index]) is not None:
                    paths.append(resolve(pid, args[dirfd] if dirfd is not None else None, text(args[index])))
    else:
        continue
    for path in paths:
        if not any(path == d or path.startswith(d.rstrip("/") + "/") for d in allowed):
            found.add(f"{path} ({call})")
for line in sorted(found):
    print(line)
