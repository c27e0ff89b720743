#!/usr/bin/env bash
# Builds the Debian package as a packager does (dpkg-buildpackage on a clean
# copy of the source tree, which also runs the unit and end-to-end tests),
# checks it with lintian, takes it apart and checks what a user of it gets:
# the files, the control fields, a program that runs, and manual pages that
# render without a warning. Runs without a terminal; needs dpkg-dev,
# debhelper, lintian, man-db, mandoc and groff.
#
# usage: check.sh SOURCE_DIR WORK_DIR VERSION RELEASE_DATE
# Everything is written below WORK_DIR: dpkg-buildpackage writes the
# package into the parent of the tree it builds, so the copy lives there.
set -euo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 SOURCE_DIR WORK_DIR VERSION RELEASE_DATE" >&2
    exit 2
fi
source_dir=$(cd "$1" && pwd -P)
work_dir=$2
version=$3
release_date=$4

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The package carries the version of debian/changelog, the program that of
# CMakeLists.txt: they must be one.
changelog_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
if [ "$changelog_version" != "$version" ]; then
    echo "FAIL: debian/changelog is at version $changelog_version," \
        "CMakeLists.txt at $version" >&2
    exit 1
fi

mkdir -p "$work_dir"
work_dir=$(cd "$work_dir" && pwd)
tree=$work_dir/kelmor-$version
scratch=$work_dir/scratch
# What an earlier run left: its copy, its scratch files, and the package
# files dpkg-buildpackage wrote beside the copy.
rm -rf "$tree" "$scratch" "$work_dir"/kelmor[_-]*.{deb,ddeb,buildinfo,changes}
mkdir -p "$tree" "$scratch"

# A clean copy of the sources: what git knows of (tracked files and new
# ones it does not ignore), or, when the tree is not a git checkout of its
# own, the tree without build trees.
if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$source_dir" ]; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' path; do
            [ -e "$path" ] && printf '%s\0' "$path"
        done | tar --null -T - -cf -) | tar -xf - -C "$tree"
else
    tar -C "$source_dir" --exclude=./.git --exclude=./build --exclude='./build-*' \
        --exclude=./out --exclude='./obj-*' -cf - . | tar -xf - -C "$tree"
fi

# Warnings are errors here as in the developers' builds, so that GCC with
# Debian's flags, the build packagers make, fails CI before it fails them.
# A make that runs this test must not hand its jobs on to the build.
build_log=$work_dir/build.log
if ! (cd "$tree" && unset MAKEFLAGS MFLAGS MAKELEVEL &&
    DEB_CFLAGS_APPEND=-Werror DEB_CXXFLAGS_APPEND=-Werror \
        dpkg-buildpackage -us -uc -b -j"$(nproc)") >"$build_log" 2>&1; then
    tail -n 60 "$build_log" >&2
    echo "FAIL: dpkg-buildpackage (whole log: $build_log)" >&2
    exit 1
fi
deb=$work_dir/kelmor_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
    echo "FAIL: dpkg-buildpackage made no $(basename "$deb"); $work_dir holds:" >&2
    ls "$work_dir" >&2
    exit 1
fi
echo "package: $(basename "$deb")"

# lintian says "running with root privileges is not recommended" as root;
# that line is not about the package.
lint_status=0
lint=$(lintian --fail-on error,warning "$deb" 2>&1) || lint_status=$?
lint=$(grep -v 'running with root privileges' <<<"$lint" || true)
[ -z "$lint" ] || echo "$lint"
[ "$lint_status" -eq 0 ] || fail "lintian found an error or a warning (above)"

# A plain install of the same build keeps the manual pages uncompressed.
pages=()
for source_page in "$source_dir"/doc/*.[1-9] "$source_dir"/doc/*.[1-9].in; do
    [ -e "$source_page" ] || continue
    page=$(basename "$source_page" .in)
    pages+=("man${page##*.}/$page")
done
[ ${#pages[@]} -gt 0 ] || fail "no manual page in $source_dir/doc"
cmake_tree=("$tree"/obj-*)
if cmake --install "${cmake_tree[0]}" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1; then
    [ -x "$scratch/prefix/bin/kelmor" ] || fail "cmake --install: no executable bin/kelmor"
    for page in "${pages[@]}"; do
        [ -f "$scratch/prefix/share/man/$page" ] || fail "cmake --install: no share/man/$page"
    done
else
    fail "cmake --install: $(cat "$scratch/install.log")"
fi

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
expect_entry -rw-r--r-- share/doc/kelmor/copyright
expect_entry -rw-r--r-- share/doc/kelmor/changelog.gz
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
# test runs from an interactive shell. Lines end in CR LF, as on the PC.
status=0
output=$(setsid --wait "$root/usr/bin/kelmor" </dev/null 2>&1) || status=$?
output=$(tr -d '\r' <<<"$output")
[ "$status" -eq 0 ] || fail "kelmor with no argument exited with $status"
grep -qF "Usage: kelmor " <<<"$output" || fail "kelmor with no argument printed no usage text: $output"
grep -qxF "kelmor $version ($release_date)" <<<"$output" ||
    fail "the sign-off does not name kelmor $version ($release_date): $output"
if [ -x "$root/usr/bin/kelmor-text" ]; then
    output=$("$root/usr/bin/kelmor-text" --version 2>&1) || fail "kelmor-text --version failed"
    [ "$output" = "kelmor-text $version" ] || fail "kelmor-text --version: $output"
fi

for page in "${pages[@]}"; do
    packed=$root/usr/share/man/$page.gz
    [ -f "$packed" ] || continue
    # gzip -n: no name and no time stamp, so that rebuilds are identical.
    [ "$(od -An -tx1 -j4 -N4 "$packed" | tr -d ' \n')" = 00000000 ] ||
        fail "$page.gz carries a time stamp"
    # The page as man shows it, with every groff warning on (w; groff's
    # "all" leaves out some, such as an undefined macro).
    shown=$scratch/$(basename "$page").txt
    if ! MANWIDTH=80 man --warnings=w -l -P cat "$packed" >"$shown" 2>"$shown.err"; then
        fail "man -l $page: $(cat "$shown.err")"
    fi
    [ ! -s "$shown.err" ] || fail "man -l $page warns: $(cat "$shown.err")"
    [ -s "$shown" ] || fail "man -l $page shows nothing"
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
