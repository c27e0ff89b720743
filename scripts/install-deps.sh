#!/usr/bin/env bash
# Installs the Debian packages kelmor needs to build and to test. Needs root
# (or sudo); does nothing when everything is there already.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libncurses-dev ncurses-term
    googletest libgtest-dev libbenchmark-dev
    libvterm-dev ncurses-bin
    valgrind
    clang-14 libclang-rt-14-dev
    clang-format
    mandoc groff-base man-db file
    dpkg-dev debhelper lintian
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
