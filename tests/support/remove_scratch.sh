#!/usr/bin/env bash
# Removes the scratch directory of a test run with everything in it,
# whatever the tests left there when they were killed or timed out: the
# file systems mounted inside it first (a test's small tmpfs), then the
# files. With --fresh it makes the directory anew, empty.
set -euo pipefail
fresh=false
if [ "${1:-}" = --fresh ]; then
    fresh=true
    shift
fi
root=$1
case $root in
/tmp/kelmor-tests-*) ;;
*)
    echo "remove_scratch: $root is not a test run's scratch directory" >&2
    exit 2
    ;;
esac
if [ -d "$root" ]; then
    # The deepest mounts first; a mount point's name is escaped in /proc/mounts.
    awk -v root="$root/" 'index($2, root) == 1 { print $2 }' /proc/mounts | sort -r |
        while IFS= read -r mount_point; do
            umount -l "$(printf '%b' "$mount_point")" 2>/dev/null || true
        done
    rm -rf --one-file-system "$root"
fi
if $fresh; then
    mkdir -m 755 "$root"
fi
