#!/usr/bin/env bash
# Builds kelmor and starts it on copies of the shipped sample prompt files
# (English beside German), so the samples in the repository never change.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset release >/dev/null
cmake --build --preset release

work=${KELMOR_SAMPLE_DIR:-$HOME/kelmor-sample}
mkdir -p "$work"
cp samples/PCBTEXT "$work/PCBTEXT"
cp samples/PCBTEXT.DEU "$work/PCBTEXT.DEU"
cd "$work"
exec "$OLDPWD/build/release/kelmor" PCBTEXT PCBTEXT.DEU
