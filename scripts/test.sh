#!/usr/bin/env bash
# Builds kelmor with the sanitizers and runs every test: the format and layer
# checks, unit tests, the end-to-end tests in a pseudo-terminal, the Debian
# package test, and a run of each fuzz target (FUZZ_SECONDS seconds each,
# default 60; set it lower for a short run, 0 to leave fuzzing out). Before
# that, a plain build with no preset and the other compiler than the
# sanitizer build's, warnings as errors, catches a warning that would break
# a packager's build, and the benchmark is built (not run).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The code is kept in the checked-in clang-format style as clang-format 14
# (Debian 12's) writes it. Later versions place a few things differently (no
# blank before the braces of `struct stat info {};`, for one), so that version
# alone judges the format, and any other skips the check.
format_version=14
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    found=$(clang-format --version | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p')
    if [ "$found" = "$format_version" ]; then
        git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
    else
        echo "test.sh: the format is kept as clang-format $format_version writes it;" \
            "clang-format ${found:-?} does not check it"
    fi
fi

# No include goes up a layer, and no modules include each other in a circle.
scripts/check-layers.sh

# The test preset uses the default compiler, GCC; this build uses clang, in
# the build type packagers choose, with the generator CMake picks itself.
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKELMOR_TESTS=ON -DKELMOR_WERROR=ON >/dev/null
cmake --build build/plain --parallel "$(nproc)"

# The benchmark's build (scripts/bench.sh): GCC, optimised as far as it
# goes, where its optimiser warns of things the other builds never show.
cmake --preset bench >/dev/null
cmake --build --preset bench

cmake --preset test
cmake --build --preset test
ctest --preset test

# The fuzz targets need clang's libFuzzer runtime, which some architectures'
# releases do not ship (scripts/install-deps.sh says so when it leaves it out).
if dpkg-query -W -f='${Status}' libclang-rt-dev 2>/dev/null | grep -q "install ok installed"; then
    scripts/fuzz.sh
else
    echo "test.sh: no libclang-rt-dev (libFuzzer's runtime) here: the fuzz targets are" \
        "neither built nor run"
fi
