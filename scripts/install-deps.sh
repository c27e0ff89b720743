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
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libncurses-dev ncurses-term
    googletest libgtest-dev libbenchmark-dev
    libvterm-dev ncurses-bin libfaketime
    valgrind
    clang libclang-rt-dev
    clang-format
    mandoc groff-base man-db file
    dpkg-dev debhelper lintian
    libgettextpo-dev
    libunistring-dev
    gettext
    libfiu-dev fiu-utils strace
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
