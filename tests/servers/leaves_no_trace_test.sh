#!/usr/bin/env bash
# The server tests leave the machine as they found it: the whole servers
# stage runs under strace, and every file that the tests or their servers
# write, make, rename, link or remove must lie in a scratch folder (TMPDIR
# is one of this check's own for the run), in the build tree, or in /dev and
# /proc. A server's default path that a test forgot to move shows up here.
#   tests/servers/leaves_no_trace_test.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
command -v strace >/dev/null || { echo "SKIPPED: needs strace (scripts/install-deps test)"; exit 77; }
# The traced paths are read as this root's. In a plain chroot (sbuild,
# schroot), where / is not the root of the mount namespace that PID 1 sees,
# they are not: there the check cannot tell, and says so.
if init_root=$(stat -c %d:%i /proc/1/root/. 2>/dev/null) && [ "$init_root" != "$(stat -c %d:%i /)" ]; then
  echo "SKIPPED: / is a chroot inside the mount namespace's root, whose paths the trace would show"
  exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir "$root/tmp"
# Servers that drop root (squid, Apache) must reach the scratch folders below.
chmod o+x "$root" "$root/tmp"
syscalls=open,openat,openat2,creat,mkdir,mkdirat,rmdir,unlink,unlinkat,rename,renameat,renameat2
syscalls+=,link,linkat,symlink,symlinkat,mknod,mknodat,truncate,bind,chdir,fchdir,clone,clone3,fork,vfork
if ! (cd "$root" && TMPDIR=$root/tmp strace -f -qq -y --seccomp-bpf -e trace="$syscalls" -o "$root/trace" \
    ctest --test-dir "$build" --no-tests=error --output-on-failure -L '^servers$' >"$root/ctest.log" 2>&1); then
  cat "$root/ctest.log"
  echo "FAILED: the servers stage under strace"
  exit 1
fi
grep -E 'tests passed|tests failed' "$root/ctest.log"
outside=$(cd "$root" && /usr/bin/python3 "$here/written_paths.py" "$root/trace" "$root" "$build")
if [ -n "$outside" ]; then
  echo "FAILED: written outside the scratch folders:"
  echo "$outside"
  exit 1
fi
echo "1 passed, 0 failed"
