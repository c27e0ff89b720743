#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang) and runs each one for
# FUZZ_SECONDS seconds (default 60, as in CI; 0 builds them and runs none,
# where libFuzzer itself would take 0 for no limit at all). FUZZ_TARGETS
# picks some of them by name (default: every fuzz/*_fuzz.cpp). Prints how
# many inputs each ran; fails on any finding, leaving the input that found it
# under build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
case $seconds in
'' | *[!0-9]*)
    echo "fuzz.sh: FUZZ_SECONDS must be a whole number of seconds" >&2
    exit 2
    ;;
esac

targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
    read -r -a targets <<<"$FUZZ_TARGETS"
else
    for source in fuzz/*_fuzz.cpp; do
        [ -e "$source" ] && targets+=("$(basename "$source" .cpp)")
    done
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz.sh: no fuzz targets" >&2
    exit 2
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"
if [ "$seconds" -eq 0 ]; then
    echo "fuzz.sh: FUZZ_SECONDS=0, no fuzzing"
    exit 0
fi

build=build/fuzz
mkdir -p "$build/corpus" "$build/findings" "$build/logs"
failed=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    log=$build/logs/$target.log
    mkdir -p "$corpus"
    # Seeds kept in the tree, if any, are read but never written to.
    seeds=()
    [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
    if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
        "$corpus" "${seeds[@]}" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        echo "$target: ${runs:-?} runs in ${seconds} s, no findings"
    else
        echo "$target: FINDING (log: $log)"
        tail -n 40 "$log"
        failed=1
    fi
done
exit $failed
