#!/usr/bin/python3
"""written_paths.py on a small trace: the renames that leave the allowed
folder are found, by either of their paths, and what stays inside it or
failed is not."""
import pathlib
import subprocess
import sys
import tempfile

here = pathlib.Path(__file__).resolve().parent
with tempfile.TemporaryDirectory() as scratch:
    scratch = str(pathlib.Path(scratch).resolve())
    trace = pathlib.Path(scratch, "trace")
    trace.write_text(
        f'101 rename("{scratch}/tmp1", "/etc/app.conf") = 0\n'
        f'101 renameat2(AT_FDCWD</x>, "{scratch}/tmp2", 5</var/lib/app>, "state", RENAME_NOREPLACE) = 0\n'
        f'101 openat(AT_FDCWD</x>, "{scratch}/log", O_WRONLY|O_CREAT|O_APPEND, 0644) = 3<{scratch}/log>\n'
        f'101 rename("{scratch}/tmp3", "{scratch}/final") = 0\n'
        f'101 rename("{scratch}/tmp4", "/etc/other.conf") = -1 ENOENT (No such file or directory)\n')
    out = subprocess.run([sys.executable, str(here / "written_paths.py"), str(trace), scratch],
                         capture_output=True, text=True, check=True, cwd=scratch).stdout
wanted = "/etc/app.conf (rename)\n/var/lib/app/state (renameat2)\n"
if out != wanted:
    print(f"written_paths.py printed:\n{out}wanted:\n{wanted}")
    sys.exit(1)
