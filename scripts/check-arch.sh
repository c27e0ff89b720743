#!/usr/bin/env bash
# Builds the Debian package of kelmor, with all its tests, on another
# architecture as a porter meets it: in a fresh minimal root of that
# architecture (debootstrap --variant=minbase from the Debian mirror this
# machine's apt uses), with build-essential, `apt-get build-dep ./` and
# `dpkg-buildpackage -us -uc -b`, as "Installing" in the README says. It
# prints the tests' summary and each reason a test was skipped for.
#
# usage: scripts/check-arch.sh [--accept-expired] [--unit-tests-only] [--clang] ARCH [SUITE]
#        (ARCH such as i386, armhf, s390x; SUITE default trixie)
#
# Where this machine's processor runs ARCH's programs itself (i386 on amd64,
# armhf and armel on arm64, the machine's own), the root runs natively;
# elsewhere through qemu-user-static and binfmt_misc, which the check sets up
# (binfmt_misc mounted, the interpreter for ARCH enabled) and puts back as it
# found them on the way out. Under user emulation the tests that cannot work
# there (tracing with ptrace, the address-space limit qemu does not enforce)
# skip, each with a line that says why. Where this machine's qemu cannot run
# the root's C library, the check says so and stops before building.
#
# --unit-tests-only builds the package with the unit tests alone (the build
# profile pkg.kelmor.unit-tests-only), for a short emulated build that still
# covers what depends on the byte order and the width of the types.
# --clang also builds the programs, the tests and the benchmark with the
# release's clang, warnings as errors, as scripts/test.sh does on the
# machine itself.
# --accept-expired (or KELMOR_ACCEPT_EXPIRED_RELEASE=1) lets the fresh root,
# and only it, accept the mirror's Release files past their Valid-Until; the
# check says when it did.
#
# Needs root (runs itself through sudo otherwise), debootstrap and, for an
# emulated architecture, qemu-user-static and binfmt-support (installed when
# missing), and about 3 GB under build/arch-ARCH-SUITE/. The root is removed
# after a run that passed and left for a look after one that failed.
# The whole script is one block, read before it runs, so that an edit of the
# file during a long check does not change the check under way.
{
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: $0 [--accept-expired] [--unit-tests-only] [--clang] ARCH [SUITE]" \
        "  (ARCH a Debian architecture such as i386, armhf or s390x; SUITE default trixie)" >&2
    exit 2
}
accept_expired=0
unit_tests_only=0
with_clang=0
args=()
for arg in "$@"; do
    case $arg in
    --accept-expired) accept_expired=1 ;;
    --unit-tests-only) unit_tests_only=1 ;;
    --clang) with_clang=1 ;;
    -*) usage ;;
    *) args+=("$arg") ;;
    esac
done
[ ${#args[@]} -ge 1 ] && [ ${#args[@]} -le 2 ] || usage
arch=${args[0]}
suite=${args[1]:-trixie}
[[ $arch =~ ^[a-z0-9]+$ && $suite =~ ^[a-z][a-z0-9.-]*$ ]] || usage

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=KELMOR_ACCEPT_EXPIRED_RELEASE "$0" "$@"
fi

# shellcheck source=scripts/lib/debian-root.sh
. scripts/lib/debian-root.sh
root_label="check-arch $arch $suite"
root_check_accept_expired_variable

host_arch=$(dpkg --print-architecture)
case "$host_arch:$arch" in
"$host_arch:$host_arch" | amd64:i386 | arm64:armhf | arm64:armel) emulated=0 ;;
*) emulated=1 ;;
esac

# qemu's name for a Debian architecture.
qemu_name() {
    case $1 in
    amd64) echo x86_64 ;;
    i386) echo i386 ;;
    arm64) echo aarch64 ;;
    armhf | armel) echo arm ;;
    ppc64el) echo ppc64le ;;
    ppc64) echo ppc64 ;;
    s390x) echo s390x ;;
    riscv64) echo riscv64 ;;
    mips64el) echo mips64el ;;
    mipsel) echo mipsel ;;
    loong64) echo loongarch64 ;;
    *) return 1 ;;
    esac
}

binfmt=/proc/sys/fs/binfmt_misc
# Checks of several architectures may run at once: each holds a shared lock
# while it runs, the first one notes in the state folder how it found
# binfmt_misc, and the last one out puts all of that back.
binfmt_lock=/run/lock/kelmor-check-arch.lock
binfmt_state=/run/kelmor-check-arch

put_back_binfmt() {
    flock -x -n "$binfmt_lock_fd" || return 0 # another check still emulates
    local noted entry
    for noted in "$binfmt_state"/entry-*; do
        [ -e "$noted" ] || continue
        entry=${noted#"$binfmt_state"/entry-}
        if [ -e "$binfmt/$entry" ]; then
            case $(cat "$noted") in
            absent) echo -1 >"$binfmt/$entry" ;;
            disabled) echo 0 >"$binfmt/$entry" ;;
            esac
        fi
    done
    if [ -e "$binfmt_state/mounted" ]; then
        umount "$binfmt" || echo "$root_label: could not unmount $binfmt again" >&2
    fi
    rm -rf "$binfmt_state"
}

set_up_emulation() {
    local name
    name=$(qemu_name "$arch") || {
        echo "$root_label: no qemu-user interpreter known for $arch" >&2
        exit 1
    }
    if [ ! -e "/usr/share/binfmts/qemu-$name" ] || ! command -v update-binfmts >/dev/null; then
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
            qemu-user-static binfmt-support
    fi
    exec {binfmt_lock_fd}>"$binfmt_lock"
    flock -x "$binfmt_lock_fd"
    root_cleanups+=(put_back_binfmt)
    mkdir -p "$binfmt_state"
    if [ ! -e "$binfmt/register" ]; then
        mount -t binfmt_misc binfmt_misc "$binfmt"
        touch "$binfmt_state/mounted"
    fi
    binfmt_entry=qemu-$name
    if [ ! -e "$binfmt_state/entry-$binfmt_entry" ]; then
        if [ ! -e "$binfmt/$binfmt_entry" ]; then
            echo absent
        elif head -n 1 "$binfmt/$binfmt_entry" | grep -qx enabled; then
            echo enabled
        else
            echo disabled
        fi >"$binfmt_state/entry-$binfmt_entry"
    fi
    if [ ! -e "$binfmt/$binfmt_entry" ]; then
        # The entry as the package describes it, with the interpreter opened
        # now (F), so that it runs inside the root too.
        update-binfmts --enable "$binfmt_entry" >/dev/null
    elif ! head -n 1 "$binfmt/$binfmt_entry" | grep -qx enabled; then
        echo 1 >"$binfmt/$binfmt_entry"
    fi
    grep -q "^flags: .*F" "$binfmt/$binfmt_entry" || {
        echo "$root_label: the binfmt entry $binfmt_entry does not open its interpreter" \
            "at once (flag F), so it cannot run inside the root" >&2
        exit 1
    }
    flock -s "$binfmt_lock_fd"
    qemu_version=$("/usr/bin/qemu-$name-static" --version | sed -n '1s/.*version \([^ ]*\).*/\1/p')
}

# Called by root_debootstrap once the root's packages are unpacked and before
# any runs: do its programs run here, natively or under this qemu?
root_can_run() {
    local libc
    libc=$(sed -n 's|^libc6 .*/libc6_\([^_]*\)_.*|\1|p' "$root/debootstrap/debpaths" 2>/dev/null || true)
    local status=0 output
    output=$(chroot "$root" /bin/sh -c 'echo ok' 2>&1) || status=$?
    [ "$status" -eq 0 ] && [ "$output" = ok ] && return 0
    if [ $emulated -eq 1 ]; then
        echo "$root_label: this machine's qemu-user ($qemu_version) cannot run $suite's" \
            "$arch C library (libc6 ${libc:-?}): /bin/sh there ended with $status${output:+: $output}." \
            "A newer qemu-user-static (from a later Debian release) is needed; stopping." >&2
    else
        echo "$root_label: this machine's kernel does not run $arch programs" \
            "(/bin/sh there ended with $status${output:+: $output}); stopping." >&2
    fi
    exit 1
}

root_begin "$(pwd -P)/build/arch-$arch-$suite"
if [ $emulated -eq 1 ]; then
    set_up_emulation
    step "emulated through qemu-user-static $qemu_version ($binfmt_entry, binfmt_misc)"
else
    step "native: this machine ($host_arch) runs $arch programs itself"
fi

step "a fresh $suite $arch root (debootstrap --variant=minbase)"
root_debootstrap "$suite" "$arch"

step "the source tree"
root_copy_tree

profiles=
[ $unit_tests_only -eq 0 ] || profiles=pkg.kelmor.unit-tests-only
in_root "$root_package_build" DEB_BUILD_PROFILES="$profiles"

if [ $with_clang -eq 1 ]; then
    in_root '
step "clang, warnings as errors: the programs, the tests and the benchmark"
install clang cmake ninja-build pkg-config libbenchmark-dev
jobs=$(($(nproc) < 4 ? $(nproc) : 4))
cmake -S /src/kelmor -B /src/clang -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKELMOR_TESTS=ON -DKELMOR_BENCH=ON -DKELMOR_WERROR=ON >/dev/null
cmake --build /src/clang -j "$jobs" >/src/clang.log 2>&1 || { grep -B2 -A8 "error" /src/clang.log | head -n 60; exit 1; }
clang --version | head -n 1
'
fi
exit
}
