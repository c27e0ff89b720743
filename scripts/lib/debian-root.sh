# shellcheck shell=bash
# Fresh Debian roots for the checks of other releases and architectures
# (scripts/check-release.sh, scripts/check-arch.sh); sourced, not run.
#
# A root is made by debootstrap --variant=minbase from the Debian mirror this
# machine's apt uses, gets processes, pseudo-terminals of its own and a
# tmpfs for /dev/shm, starts no service, and holds the files git tracks as
# they are in the working tree (under /src). On every way out what still runs
# in it is ended and what was mounted there is unmounted; after a run that
# passed the root is removed, after one that failed it is left for a look.
#
# The caller sets, before root_begin:
#   root_label          the name in the step lines ("check-release trixie")
#   accept_expired      1 to let the root accept Release files past their
#                       Valid-Until (the mirror is a frozen snapshot), else 0
# and may add functions to root_cleanups, run (last added first) on the way
# out before the root is left.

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

step() {
    echo "=== $root_label: $* ($(($(date +%s) - started)) s)"
}

# What the checks accept from the environment besides their arguments.
root_check_accept_expired_variable() {
    case ${KELMOR_ACCEPT_EXPIRED_RELEASE:-0} in
    0 | '') ;;
    1) accept_expired=1 ;;
    *)
        echo "$root_label: KELMOR_ACCEPT_EXPIRED_RELEASE must be 0 or 1" >&2
        exit 2
        ;;
    esac
}

mounts_below() {
    findmnt -rn -o TARGET | awk -v root="$root" 'index($0, root "/") == 1' | sort -r
}

# Ends what still runs inside the root (such as a tmux server) and unmounts
# what was mounted there.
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
        echo "$root_label: still mounted below $root; not removing it:" >&2
        mounts_below >&2
        exit 1
    fi
    rm -rf "$root"
}

root_cleanups=()
root_finish() {
    local status=$?
    leave_root
    local i
    for ((i = ${#root_cleanups[@]} - 1; i >= 0; i--)); do
        "${root_cleanups[i]}" || true
    done
    if [ "$status" -eq 0 ]; then
        remove_root
        step "passed"
    else
        echo "=== $root_label: FAILED (exit $status); the root is left in $root" >&2
    fi
    exit "$status"
}

# root_begin WORK: the root is WORK/root; the mirror is found, debootstrap
# installed where it is missing, and the way out set.
root_begin() {
    work=$1
    root=$work/root
    started=$(date +%s)
    mirror=$(host_mirror)
    if [ -z "$mirror" ]; then
        echo "$root_label: found no Debian mirror in this machine's apt sources" >&2
        exit 1
    fi
    if ! command -v debootstrap >/dev/null; then
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
    fi
    trap root_finish EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
}

# root_debootstrap SUITE [ARCH]: a fresh minimal root. With ARCH, the packages
# are unpacked first (--foreign) and root_can_run, which the caller defines,
# is asked whether the root's programs run here before they are configured.
root_debootstrap() {
    local suite=$1 arch=${2:-}
    # A release newer than this machine's debootstrap knows is made as sid is.
    local script=()
    [ -e "/usr/share/debootstrap/scripts/$suite" ] || script=(/usr/share/debootstrap/scripts/sid)
    leave_root
    remove_root
    mkdir -p "$work"
    local log=$work/debootstrap.log
    if [ -z "$arch" ]; then
        debootstrap --variant=minbase "$suite" "$root" "$mirror" "${script[@]}" >"$log" 2>&1 || {
            tail -n 20 "$log" >&2
            exit 1
        }
    else
        debootstrap --variant=minbase --foreign --arch="$arch" "$suite" "$root" "$mirror" \
            "${script[@]}" >"$log" 2>&1 || {
            tail -n 20 "$log" >&2
            exit 1
        }
        root_can_run
        chroot "$root" /debootstrap/debootstrap --second-stage >>"$log" 2>&1 || {
            tail -n 20 "$log" >&2
            exit 1
        }
    fi

    # What a machine gives the programs: processes, and pseudo-terminals of
    # the root's own (a new devpts instance, so that nothing of the host's is
    # seen).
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
    root_apt_update "$suite"
}

# The root's package lists. A Release file past its Valid-Until (a frozen
# mirror's testing) is accepted only when asked, and then only in this root:
# the host's apt is left as it is.
root_apt_update() {
    local suite=$1 log=$work/apt-update.log
    chroot "$root" apt-get update >"$log" 2>&1 && return 0
    if ! grep -q "is expired" "$log"; then
        tail -n 20 "$log" >&2
        exit 1
    fi
    grep "is expired" "$log" >&2
    if [ "$accept_expired" != 1 ]; then
        echo "$root_label: the mirror's Release file for $suite is past its Valid-Until;" \
            "--accept-expired (or KELMOR_ACCEPT_EXPIRED_RELEASE=1) lets the fresh root" \
            "accept it" >&2
        exit 1
    fi
    echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99accept-expired-release"
    echo "$root_label: ACCEPTING the expired Release file for $suite in this fresh root only" \
        "(asked for by --accept-expired or KELMOR_ACCEPT_EXPIRED_RELEASE=1)"
    chroot "$root" apt-get update >"$log" 2>&1 || {
        tail -n 20 "$log" >&2
        exit 1
    }
}

# The files git tracks, as they are in the working tree, in /src/kelmor.tar
# and unpacked in /src/kelmor; version is the package's version.
root_copy_tree() {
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
}

# in_root SCRIPT [NAME=VALUE...]: SCRIPT in bash -euo pipefail in the root,
# with a clean environment and step() and install() defined. A package build
# there runs at most 4 jobs at once (fewer on a smaller machine). In the
# background, so that a signal to the caller is served at once (the wait
# ends) and not only after the whole script.
in_root() {
    local body=$1
    shift
    env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive ROOT_LABEL="$root_label" \
        VERSION="$version" STARTED="$started" \
        DEB_BUILD_OPTIONS="parallel=$(($(nproc) < 4 ? $(nproc) : 4))" "$@" \
        chroot "$root" /bin/bash -euo pipefail -c '
step() { echo "=== $ROOT_LABEL: $* ($(($(date +%s) - STARTED)) s)"; }
install() { apt-get install -y --no-install-recommends "$@" >/dev/null; }
'"$body" &
    wait $!
}

# For in_root: the package built as "Installing" in the README says, in
# /src/package (build-essential, `apt-get build-dep ./`, `dpkg-buildpackage
# -us -uc -b`, which runs the tests), with the log in /src/package/build.log
# and its test summary and skipped tests printed.
# shellcheck disable=SC2016
root_package_build='
step "the package: apt-get build-dep ./ && dpkg-buildpackage -us -uc -b"
# A newcomer has cloned the repository.
install ca-certificates git
(cd /src/kelmor && git init -q && git add -A)
mkdir -p /src/package/kelmor-$VERSION
tar -xf /src/kelmor.tar -C /src/package/kelmor-$VERSION
cd /src/package/kelmor-$VERSION
install build-essential
apt-get build-dep -y ./ >/dev/null
dpkg-buildpackage -us -uc -b >../build.log 2>&1 || { tail -n 80 ../build.log; exit 1; }
grep -E "tests? (passed|failed)|Total Test time" ../build.log || true
# The package builds without -Werror (the compiler of a packager may warn of
# what ours never showed), but the compiler of this release must not warn.
if grep -E "(warning|error): " ../build.log | grep -vE "^dpkg-|^dh_|^ *[0-9]+: " >../warnings.log; then
    cat ../warnings.log
    echo "FAIL: the compiler warned (above)"
    exit 1
fi
# Each reason a test was left out for here, and how many it left out (the
# tests run verbose: the line after "Skipped" is the reason).
grep -A1 -E ": Skipped$" ../build.log | grep -vE ": Skipped$|^--$" | sed "s/^[0-9]*: /skipped: /" |
    sort | uniq -c || true
cd /src
'
