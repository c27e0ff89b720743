#!/usr/bin/env bash
# Checks the layers of the program by the #include lines of its sources:
# no include goes up a layer (platform/ below ui/ and dos/, those below app/,
# app/ below tools/; inside platform/, its folders in the order of
# PLATFORM_ORDER), and no modules (a .cpp with its .h) include each other
# in a circle. Two rules of the host layer come with them: the signals
# module includes nothing of the program (it calls nobody), and only the
# one wait brings the terminal up to date. Prints each include that breaks the rules and fails; prints
# nothing when the tree keeps them.
set -euo pipefail
cd "$(dirname "$0")/.."

# platform/'s folders from the bottom up: each may include its own folder
# and those before it. The wait joins the terminal, the keys, the clock and
# the signals, so it stands above them all.
readonly PLATFORM_ORDER="text pc host keys terminal msdos wait"

# The rank of a platform/ folder in PLATFORM_ORDER; -1 for one not in it.
platform_rank() {
    local folder=${1#platform/}
    folder=${folder%%/*}
    local rank=0 name
    for name in $PLATFORM_ORDER; do
        [ "$name" = "$folder" ] && echo $rank && return
        rank=$((rank + 1))
    done
    echo -1
}

layer_of() {
    case $1 in
    platform/*) echo 0 ;;
    ui/* | dos/*) echo 1 ;;
    app/*) echo 2 ;;
    tools/*) echo 3 ;;
    *) echo -1 ;;
    esac
}

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- \
        'platform/*.cpp' 'platform/*.h' 'ui/*.cpp' 'ui/*.h' 'dos/*.cpp' 'dos/*.h' \
        'app/*.cpp' 'app/*.h' 'tools/*.cpp' 'tools/*.h')
else
    mapfile -t sources < <(find platform ui dos app tools -name '*.cpp' -o -name '*.h')
fi

failed=0
edges=()
for source in "${sources[@]}"; do
    [ -f "$source" ] || continue
    case $source in
    platform/*/*)
        if [ "$(platform_rank "$source")" -lt 0 ]; then
            echo "check-layers: $source stands in a platform folder that PLATFORM_ORDER does not place" >&2
            failed=1
        fi
        ;;
    platform/*)
        echo "check-layers: $source stands in platform/ itself, outside its folders" >&2
        failed=1
        ;;
    esac
    from=${source%.*}
    from_layer=$(layer_of "$source")
    while IFS= read -r target; do
        # Only the program's own headers count: system and generated ones
        # are not part of a layer.
        [ -f "$target" ] || continue
        to=${target%.*}
        [ "$to" = "$from" ] && continue
        to_layer=$(layer_of "$target")
        if [ "$to_layer" -gt "$from_layer" ]; then
            echo "check-layers: $source includes $target, a layer above it" >&2
            failed=1
        elif [ "$from_layer" -eq 0 ] && [ "$to_layer" -eq 0 ] &&
            [ "$(platform_rank "$target")" -gt "$(platform_rank "$source")" ]; then
            echo "check-layers: $source includes $target, a platform folder above its own ($PLATFORM_ORDER)" >&2
            failed=1
        fi
        edges+=("$from $to")
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$source")
done

# Modules that reach each other through includes stand in one circle.
circles=$(printf '%s\n' "${edges[@]}" | sort -u | awk '
    { next_of[$1] = next_of[$1] " " $2; node[$1] = 1; node[$2] = 1 }
    function reach(start,    stack, top, n, i, count, targets, t) {
        delete seen
        top = 1; stack[1] = start
        while (top > 0) {
            n = stack[top--]
            count = split(next_of[n], targets, " ")
            for (i = 1; i <= count; ++i) {
                t = targets[i]
                if (!(t in seen)) { seen[t] = 1; stack[++top] = t }
            }
        }
    }
    END {
        for (a in node) {
            reach(a)
            for (b in seen) reaches[a, b] = 1
        }
        for (a in node) {
            if (a in placed || !((a, a) in reaches)) continue
            circle = a; placed[a] = 1
            for (b in node)
                if (b != a && ((a, b) in reaches) && ((b, a) in reaches)) {
                    circle = circle " " b; placed[b] = 1
                }
            print circle
        }
    }')

while IFS= read -r circle; do
    [ -n "$circle" ] || continue
    sorted=$(tr ' ' '\n' <<<"$circle" | sort | tr '\n' ' ' | sed 's/ $//')
    echo "check-layers: these modules include each other in a circle: $sorted" >&2
    failed=1
done <<<"$circles"

for source in platform/host/signals.h platform/host/signals.cpp; do
    if grep -v "#include \"platform/host/signals.h\"" "$source" | grep -q '^[[:space:]]*#[[:space:]]*include[[:space:]]*"'; then
        echo "check-layers: $source includes a header of the program; the signals call nobody" >&2
        failed=1
    fi
done

for source in "${sources[@]}"; do
    case $source in platform/wait/wait.cpp | platform/terminal/terminal.*) continue ;; esac
    if grep -q 'terminal_refresh[[:space:]]*(' "$source"; then
        echo "check-layers: $source brings the terminal up to date; only the wait does" >&2
        failed=1
    fi
done

exit $failed
