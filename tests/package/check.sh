#!/usr/bin/env bash
# Builds the Debian package from a release build tree, takes it apart and
# checks what a user of it gets: the files, the control fields, a program
# that runs, and manual pages that render without a warning. Runs without a
# terminal; needs cmake, ninja, dpkg-deb, mandoc and groff.
#
# usage: check.sh SOURCE_DIR WORK_DIR VERSION RELEASE_DATE
# WORK_DIR keeps the release build tree between runs, so that a rerun only
# rebuilds what changed.
set -euo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 SOURCE_DIR WORK_DIR VERSION RELEASE_DATE" >&2
    exit 2
fi
source_dir=$(cd "$1" && pwd)
work_dir=$2
version=$3
release_date=$4

build_dir=$work_dir/release
scratch=$work_dir/scratch
rm -rf "$scratch"
mkdir -p "$scratch" "$build_dir"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Runs a step whose output only matters when it fails.
quietly() {
    local log=$scratch/step.log
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        echo "FAIL: $*" >&2
        exit 1
    fi
}

# The package is made as a user makes it: an optimised tree without tests
# or sanitizers, whose runtimes would otherwise become dependencies.
generator=()
[ -f "$build_dir/CMakeCache.txt" ] || generator=(-G Ninja)
quietly cmake -S "$source_dir" -B "$build_dir" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMOR_TESTS=OFF -DKELMOR_SANITIZE=OFF \
    -DKELMOR_FUZZ=OFF -DKELMOR_BENCH=OFF
quietly cmake --build "$build_dir"

# The manual pages the source tree provides, by installed name.
pages=()
for source_page in "$source_dir"/doc/*.[1-9] "$source_dir"/doc/*.[1-9].in; do
    [ -e "$source_page" ] || continue
    page=$(basename "$source_page" .in)
    pages+=("man${page##*.}/$page")
done
[ ${#pages[@]} -gt 0 ] || fail "no manual page in $source_dir/doc"

# A plain install keeps the pages uncompressed.
quietly cmake --install "$build_dir" --prefix "$scratch/prefix"
[ -x "$scratch/prefix/bin/kelmor" ] || fail "cmake --install: no executable bin/kelmor"
for page in "${pages[@]}"; do
    [ -f "$scratch/prefix/share/man/$page" ] || fail "cmake --install: no share/man/$page"
done

quietly cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/deb"
debs=("$scratch"/deb/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack made ${#debs[@]} packages: ${debs[*]}"
    exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

# dpkg-deb -c lists "mode owner/group size date time path".
contents=$(dpkg-deb -c "$deb")
expect_entry() {
    local mode=$1 path=$2
    grep -qE "^$mode root/root .* \\./usr/$path\$" <<<"$contents" ||
        fail "package lacks $mode root/root ./usr/$path"
}
expect_entry -rwxr-xr-x bin/kelmor
[ ! -f "$source_dir/tools/CMakeLists.txt" ] || expect_entry -rwxr-xr-x bin/kelmor-text
for page in "${pages[@]}"; do
    expect_entry -rw-r--r-- "share/man/$page.gz"
done
if grep -qE '/share/man/man[1-9]/[^/]*\.[1-9]$' <<<"$contents"; then
    fail "package holds uncompressed manual pages"
fi
odd_directories=$(grep -E '^d' <<<"$contents" | grep -vE '^drwxr-xr-x root/root ' || true)
[ -z "$odd_directories" ] || fail "package directories not drwxr-xr-x root/root: $odd_directories"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelmor ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Section)" = editors ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "Architecture: $(field Architecture)"
grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(field Maintainer)" ||
    fail "Maintainer is not \"name <address>\": $(field Maintainer)"
[ -n "$(field Description | head -n 1)" ] || fail "Description has no summary line"
[ "$(field Description | wc -l)" -gt 1 ] || fail "Description has no long description"
depends=$(field Depends)
grep -qE '(^|, )libtinfo[0-9]+( |,|$)' <<<"$depends" || fail "Depends lacks libtinfo: $depends"
if grep -qiE 'asan|ubsan|gtest|gmock|vterm|benchmark' <<<"$depends"; then
    fail "Depends names a test or sanitizer library: $depends"
fi

root=$scratch/root
dpkg-deb -x "$deb" "$root"

# No argument: the usage text and the sign-off, exit 0. setsid takes the
# terminal away, so the console falls back to standard output also when the
# test runs from an interactive shell.
status=0
output=$(setsid --wait "$root/usr/bin/kelmor" </dev/null 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "kelmor with no argument exited with $status"
grep -qF "Usage: kelmor " <<<"$output" || fail "kelmor with no argument printed no usage text: $output"
grep -qF "($release_date)" <<<"$output" ||
    fail "the sign-off does not carry the release date $release_date: $output"

for page in "${pages[@]}"; do
    packed=$root/usr/share/man/$page.gz
    [ -f "$packed" ] || continue
    # gzip -n: no name and no time stamp, so that rebuilds are identical.
    [ "$(od -An -tx1 -j4 -N4 "$packed" | tr -d ' \n')" = 00000000 ] ||
        fail "$page.gz carries a time stamp"
    plain=$scratch/$(basename "$page")
    gzip -dc "$packed" >"$plain"
    lint=$(mandoc -T lint "$plain" 2>&1) || fail "mandoc -T lint $page: $lint"
    [ -z "$lint" ] || fail "mandoc -T lint $page: $lint"
    warnings=$(groff -ww -z -man "$plain" 2>&1) || fail "groff $page: $warnings"
    [ -z "$warnings" ] || fail "groff -ww $page: $warnings"
done

# The page names the release the package and the program carry.
grep -qF ".TH KELMOR 1 $release_date \"kelmor $version\"" "$scratch/kelmor.1" ||
    fail "kelmor.1 does not name version $version of $release_date: $(grep '^\.TH' "$scratch/kelmor.1")"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checks passed"
