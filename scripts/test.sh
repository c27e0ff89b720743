#!/usr/bin/env bash
# Builds kelmor with the sanitizers and runs every test: unit tests, the
# end-to-end tests in a pseudo-terminal, and a bounded run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The code is kept in the checked-in clang-format style.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
fi

cmake --preset test
cmake --build --preset test
ctest --preset test

if [ -x scripts/fuzz.sh ]; then
    scripts/fuzz.sh
fi
