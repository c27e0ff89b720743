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
# skip, each with a line that says why; where qemu does not emulate the
# terminal calls for ARCH at all, the end-to-end tests are left out, with a
# line that says so. Where this machine's qemu cannot run the root's C
# library, the check says so and stops before building.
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

# shellcheck source=scripts/lib/emulation.sh
. scripts/lib/emulation.sh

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
# The end-to-end tests run the programs in pseudo-terminals. Where qemu does
# not emulate the terminal calls for ARCH (qemu 7.2 for s390x answers
# tcgetattr with ENOSYS), none of them can work: the unit tests run alone.
if [ $emulated -eq 1 ] && [ -z "$profiles" ] &&
    ! chroot "$root" /usr/bin/script -qec 'test -t 0 && test -t 1' /dev/null </dev/null >/dev/null 2>&1; then
    echo "$root_label: qemu-user $qemu_version does not emulate the terminal calls" \
        "(tcgetattr) for $arch, which every end-to-end test needs: the package is" \
        "built with the unit tests alone (as --unit-tests-only)"
    profiles=pkg.kelmor.unit-tests-only
fi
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
