#!/usr/bin/env bash
# Checks kelmor on another Debian release as a newcomer there meets it: in a
# fresh minimal root of that release (debootstrap --variant=minbase), made
# from the Debian mirror this machine's apt uses, and with no package in it
# but those the project's own files name (scripts/install-deps.sh,
# debian/control), it
#   1. builds the package as "Installing" in the README says: build-essential,
#      `apt-get build-dep ./`, `dpkg-buildpackage -us -uc -b` (which runs the
#      tests), and checks it and the source package with
#      `lintian --fail-on error,warning`;
#   2. runs the README's two commands on a copy of the tree: scripts/run.sh in
#      a terminal (tmux, at 80x25 and at 80x24), where the editor must come up
#      on the samples and save a typed letter on Esc, and scripts/test.sh
#      (FUZZ_SECONDS as given, default 60);
#   3. installs the package it built and runs its autopkgtest (debian/tests)
#      with the null runner.
# git (for the clone a newcomer makes), tmux (the terminal), lintian and
# autopkgtest are the checker's own tools and are installed beside.
#
# usage: scripts/check-release.sh [--accept-expired] SUITE   (such as trixie,
#        or forky)
#
# --accept-expired (or KELMOR_ACCEPT_EXPIRED_RELEASE=1) lets the fresh root,
# and only it, accept the mirror's Release files past their Valid-Until, as
# those of a frozen mirror's testing are; the check says when it did. The
# host's apt is never changed.
#
# Needs root (runs itself through sudo otherwise), debootstrap (installed
# when missing) and about 5 GB under build/release-SUITE/. The root is made
# anew on every run; it is removed after a run that passed and left for a
# look after one that failed (chroot build/release-SUITE/root). The files
# copied in are those git tracks, as they are in the working tree.
# The whole script is one block, read before it runs, so that an edit of the
# file during a long check does not change the check under way.
{
set -euo pipefail
cd "$(dirname "$0")/.."

accept_expired=0
args=()
for arg in "$@"; do
    case $arg in
    --accept-expired) accept_expired=1 ;;
    *) args+=("$arg") ;;
    esac
done
if [ ${#args[@]} -ne 1 ] || [[ ! ${args[0]} =~ ^[a-z][a-z0-9.-]*$ ]]; then
    echo "usage: $0 [--accept-expired] SUITE   (a Debian release's code name, such as trixie)" >&2
    exit 2
fi
suite=${args[0]}
fuzz_seconds=${FUZZ_SECONDS:-60}
case $fuzz_seconds in
'' | *[!0-9]*)
    echo "check-release.sh: FUZZ_SECONDS must be a whole number of seconds" >&2
    exit 2
    ;;
esac

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=FUZZ_SECONDS,KELMOR_ACCEPT_EXPIRED_RELEASE "$0" "$@"
fi

# shellcheck source=scripts/lib/debian-root.sh
. scripts/lib/debian-root.sh
root_label="check-release $suite"
root_check_accept_expired_variable
# The real path: it is what /proc and findmnt show for the root.
root_begin "$(pwd -P)/build/release-$suite"

step "a fresh $suite root (debootstrap --variant=minbase)"
root_debootstrap "$suite"

step "the source tree"
root_copy_tree

in_root "$root_package_build"'
# The source package too, where lintian checks debian/ itself.
mkdir -p /src/source/kelmor-$VERSION
tar -xf /src/kelmor.tar -C /src/source/kelmor-$VERSION
(cd /src/source && dpkg-source -b kelmor-$VERSION >/dev/null)
install lintian
lint_status=0
lintian --fail-on error,warning /src/package/kelmor_${VERSION}_*.changes \
    /src/source/kelmor_$VERSION.dsc >/src/lintian.log 2>&1 || lint_status=$?
grep -v "running with root privileges" /src/lintian.log || true
[ $lint_status -eq 0 ] || { echo "FAIL: lintian found an error or a warning (above)"; exit 1; }

step "scripts/run.sh in a terminal"
install tmux
socket=/tmp/check-release.tmux
screen_shows() { tmux -S $socket capture-pane -p 2>/dev/null | grep -qF "$1"; }
wait_until() {  # seconds condition...: a guard against a hang, not a timing check
    local limit=$(($(date +%s) + $1)); shift
    until "$@"; do
        if [ "$(date +%s)" -gt "$limit" ]; then
            echo "FAIL: gave up waiting for: $*"; tmux -S $socket capture-pane -p || true
            tail -n 40 /tmp/run.log 2>/dev/null || true; return 1
        fi
        sleep 0.2
    done
}
status_written() { [ -s /tmp/run.status ]; }
for rows in 25 24; do
    rm -f /tmp/run.status
    cd /src/kelmor
    tmux -S $socket new-session -d -x 80 -y $rows \
        "scripts/run.sh 2>/tmp/run.log; echo \$? >/tmp/run.status"
    # The first run installs the packages and builds.
    wait_until 1800 screen_shows "Editing: PCBTEXT  Viewing: PCBTEXT.DEU"
    wait_until 60 screen_shows "Stadt und Land, aus dem Sie anrufen"
    [ $rows -ne 25 ] || wait_until 60 screen_shows "ESC [exit]"
    tmux -S $socket capture-pane -p
    tmux -S $socket send-keys Z
    wait_until 60 screen_shows "Code: Z"
    tmux -S $socket send-keys Escape
    wait_until 60 status_written
    [ "$(cat /tmp/run.status)" = 0 ] || { echo "FAIL: run.sh ended with $(cat /tmp/run.status)"; exit 1; }
    [ "$(head -c 1 ~/kelmor-sample/PCBTEXT)" = Z ] ||
        { echo "FAIL: the code typed at 80x$rows was not saved"; exit 1; }
    cmp samples/PCBTEXT.DEU ~/kelmor-sample/PCBTEXT.DEU
    echo "run.sh at 80x$rows: the editor came up, saved and ended with 0"
done

step "scripts/test.sh (FUZZ_SECONDS=$FUZZ_SECONDS)"
cd /src/kelmor
scripts/test.sh

step "the package installed, and its autopkgtest"
cd /src/package
apt-get install -y ./kelmor_${VERSION}_*.deb >/dev/null
setsid --wait kelmor </dev/null | tr -d "\r" | grep -F "kelmor $VERSION ("
install autopkgtest
mkdir -p /src/autopkgtest
tar -xf /src/kelmor.tar -C /src/autopkgtest
autopkgtest kelmor_${VERSION}_*.deb /src/autopkgtest -- null
' FUZZ_SECONDS="$fuzz_seconds"
exit
}
