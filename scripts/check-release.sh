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
# usage: scripts/check-release.sh SUITE      (such as trixie, or forky)
#
# Needs root (runs itself through sudo otherwise), debootstrap (installed
# when missing) and about 5 GB under build/release-SUITE/. The root is made
# anew on every run; it is removed after a run that passed and left for a
# look after one that failed (chroot build/release-SUITE/root). The files
# copied in are those git tracks, as they are in the working tree.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 1 ] || [[ ! $1 =~ ^[a-z][a-z0-9.-]*$ ]]; then
    echo "usage: $0 SUITE   (a Debian release's code name, such as trixie)" >&2
    exit 2
fi
suite=$1
fuzz_seconds=${FUZZ_SECONDS:-60}
case $fuzz_seconds in
'' | *[!0-9]*)
    echo "check-release.sh: FUZZ_SECONDS must be a whole number of seconds" >&2
    exit 2
    ;;
esac

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=FUZZ_SECONDS "$0" "$@"
fi

started=$(date +%s)
step() {
    echo "=== check-release $suite: $* ($(($(date +%s) - started)) s)"
}

# The host's own Debian mirror: the first enabled "deb" source for the host's
# release with its main component, in the deb822 .sources files or the
# one-line .list files.
host_mirror() {
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    shopt -s nullglob
    local sources=(/etc/apt/sources.list.d/*.sources) lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
    shopt -u nullglob
    {
        [ ${#sources[@]} -eq 0 ] || awk -v codename="$codename" '
            function field(name) { return (name in entry) ? entry[name] : "" }
            function finish() {
                if (field("types") ~ /(^| )deb( |$)/ && field("enabled") != "no" &&
                    (" " field("suites") " ") ~ (" " codename " ") &&
                    (" " field("components") " ") ~ / main /) {
                    split(field("uris"), uris, " ")
                    print uris[1]
                }
                delete entry
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { finish(); next }
            /^[A-Za-z-]+:/ {
                name = tolower(substr($0, 1, index($0, ":") - 1))
                value = substr($0, index($0, ":") + 1)
                gsub(/^[ \t]+|[ \t]+$/, "", value)
                gsub(/[ \t]+/, " ", value)
                entry[name] = value
            }
            END { finish() }' "${sources[@]}"
        for list in "${lists[@]}"; do
            [ -f "$list" ] || continue
            sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$list" |
                awk -v codename="$codename" '$1 == "deb" && $3 == codename {
                    for (i = 4; i <= NF; i++) if ($i == "main") { print $2; next } }'
        done
    } | head -n 1
}

mirror=$(host_mirror)
if [ -z "$mirror" ]; then
    echo "check-release.sh: found no Debian mirror in this machine's apt sources" >&2
    exit 1
fi

if ! command -v debootstrap >/dev/null; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
fi
# A release newer than this machine's debootstrap knows is made as sid is.
debootstrap_script=()
[ -e "/usr/share/debootstrap/scripts/$suite" ] || debootstrap_script=(/usr/share/debootstrap/scripts/sid)

# The real path: it is what /proc and findmnt show for the root.
work=$(pwd -P)/build/release-$suite
root=$work/root

mounts_below() {
    findmnt -rn -o TARGET | awk -v root="$root" 'index($0, root "/") == 1' | sort -r
}

# Ends what still runs inside the root (such as a tmux server) and unmounts
# what this script mounted there, on every way out.
leave_root() {
    local link pid
    for link in /proc/[0-9]*/root; do
        [ "$(readlink "$link" 2>/dev/null)" = "$root" ] || continue
        pid=${link#/proc/}
        pid=${pid%/root}
        kill -KILL "$pid" 2>/dev/null || true
    done
    local target
    while IFS= read -r target; do
        [ -n "$target" ] || continue
        umount "$target" 2>/dev/null || umount -l "$target" || true
    done < <(mounts_below)
}

remove_root() {
    if [ -n "$(mounts_below)" ]; then
        echo "check-release.sh: still mounted below $root; not removing it:" >&2
        mounts_below >&2
        exit 1
    fi
    rm -rf "$root"
}

finish() {
    local status=$?
    leave_root
    if [ "$status" -eq 0 ]; then
        remove_root
        step "passed"
    else
        echo "=== check-release $suite: FAILED (exit $status); the root is left in $root" >&2
    fi
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

step "a fresh $suite root (debootstrap --variant=minbase)"
leave_root
remove_root
mkdir -p "$work"
debootstrap --variant=minbase "$suite" "$root" "$mirror" "${debootstrap_script[@]}" >"$work/debootstrap.log" 2>&1 || {
    tail -n 20 "$work/debootstrap.log" >&2
    exit 1
}

# What a machine gives the programs: processes, and pseudo-terminals of the
# root's own (a new devpts instance, so that nothing of the host's is seen).
mount -t proc proc "$root/proc"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
rm -f "$root/dev/ptmx"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# No service a package brings is started in the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cat >"$root/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: $mirror
Suites: $suite
Components: main
EOF
rm -f "$root/etc/apt/sources.list"

step "the source tree"
mkdir -p "$root/src/kelmor"
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files -z | while IFS= read -r -d '' path; do
        [ -e "$path" ] && printf '%s\0' "$path"
    done | tar --null -T - -cf "$root/src/kelmor.tar"
else
    tar --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./out \
        --exclude='./obj-*' -cf "$root/src/kelmor.tar" .
fi
tar -xf "$root/src/kelmor.tar" -C "$root/src/kelmor"
version=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' debian/changelog)

# In the background, so that a signal to this script is served at once (the
# wait ends) and not only after the whole check.
in_root() {
    env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive FUZZ_SECONDS="$fuzz_seconds" \
        SUITE="$suite" VERSION="$version" STARTED="$started" \
        chroot "$root" /bin/bash -euo pipefail -c "$1" &
    wait $!
}

in_root '
step() { echo "=== check-release $SUITE: $* ($(($(date +%s) - STARTED)) s)"; }
install() { apt-get install -y --no-install-recommends "$@" >/dev/null; }

apt-get update >/dev/null
# A newcomer has cloned the repository.
install ca-certificates git
cd /src/kelmor
git init -q && git add -A

step "the package: apt-get build-dep ./ && dpkg-buildpackage -us -uc -b"
mkdir -p /src/package/kelmor-$VERSION
tar -xf /src/kelmor.tar -C /src/package/kelmor-$VERSION
cd /src/package/kelmor-$VERSION
install build-essential
apt-get build-dep -y ./ >/dev/null
dpkg-buildpackage -us -uc -b >../build.log 2>&1 || { tail -n 80 ../build.log; exit 1; }
grep -E "tests? (passed|failed)|Total Test time" ../build.log || true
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
'
