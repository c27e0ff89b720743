#!/usr/bin/env bash
# Installs the Debian packages kelmor needs to build and to test. Needs root
# (or sudo); does nothing when everything is there already.
#
# No package here is named by a version, so that every Debian release that
# ships them has them: clang, libclang-rt-dev and clang-format are the
# release's own default LLVM (clang 14 on Debian 12, clang 19 on Debian 13),
# and they provide the unversioned commands clang, clang++ and clang-format
# that the scripts and the CMake presets call. This is the one place where
# the compiler is chosen.
#
# A few test tools are not built for every architecture (libclang-rt-dev and
# the libfiu packages for armhf on Debian 13, valgrind for riscv64 there):
# those are optional. Each one the release has for this machine is
# installed; for each one it has not, a line says what is then not tested.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libncurses-dev ncurses-term
    googletest libgtest-dev libbenchmark-dev
    libvterm-dev ncurses-bin libfaketime
    clang
    clang-format
    mandoc groff-base man-db file
    dpkg-dev debhelper lintian
    libgettextpo-dev
    libunistring-dev
    gettext
    strace
)

# Optional packages, each with what goes untested without it.
optional=(
    "valgrind:scripts/bench.sh counts no instructions"
    "libclang-rt-dev:the fuzz targets are neither built nor run (no libFuzzer runtime)"
    "libfiu-dev:the fault-injection end-to-end tests skip"
    "fiu-utils:the fault-injection end-to-end tests skip"
)

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
# Whether the package lists offer the package for this machine.
offered() {
    apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: *//p' | grep -qvx '(none)'
}

missing=()
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done
missing_optional=()
for entry in "${optional[@]}"; do
    installed "${entry%%:*}" || missing_optional+=("$entry")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# The lists are brought up to date when something needed is missing, or when
# there are none yet to tell whether an optional package exists here.
shopt -s nullglob
lists=(/var/lib/apt/lists/*_Packages*)
shopt -u nullglob
updated=0
if [ ${#missing[@]} -gt 0 ] || [ ${#lists[@]} -eq 0 ]; then
    "${sudo[@]}" apt-get update
    updated=1
fi

architecture=$(dpkg --print-architecture)
for entry in "${missing_optional[@]}"; do
    package=${entry%%:*}
    if offered "$package"; then
        missing+=("$package")
    else
        echo "install-deps.sh: $package is not packaged for $architecture here; left out:" \
            "${entry#*:}"
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
[ $updated -eq 1 ] || "${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
