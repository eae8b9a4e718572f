#!/usr/bin/env bash
# Fails when a layer includes a layer above it, or Qt outside the window's layers: each layer
# builds and is tested without what sits on it. platform <- core <- writer and drive (side by
# side) <- cli, ui <- app; Qt only in ui and app. Names each offending line.
# Usage: scripts/check-layers.sh [SOURCE_ROOT]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# The layers of ours each layer may include.
declare -A may_include=(
    [platform]="platform"
    [core]="platform core"
    [writer]="platform core writer"
    [drive]="platform core drive"
    [cli]="platform core writer drive cli"
    [ui]="platform core writer drive ui"
    [app]="platform core writer drive ui app"
)
qt_layers=" ui app "
include_pattern='["<]([^">]*)[">]'

failed=0
for layer in "${!may_include[@]}"; do
    [[ -d $layer ]] || continue
    allowed=" ${may_include[$layer]} "
    while IFS= read -r hit; do
        # FILE:LINE:TEXT, and the path the quotes or brackets of TEXT hold.
        file=${hit%%:*}
        rest=${hit#*:}
        text=${rest#*:}
        [[ $text =~ $include_pattern ]] || continue
        included=${BASH_REMATCH[1]}
        target=${included%%/*}
        where="$file:${rest%%:*}"
        if [[ $text == *"<Q"* && $qt_layers != *" $layer "* ]]; then
            echo "$where: $layer includes the Qt header $included (Qt only in ui and app)" >&2
            failed=1
        elif [[ -n $target && $included == */* && -n ${may_include[$target]+set} &&
            $allowed != *" $target "* ]]; then
            echo "$where: $layer includes $included (it may include ${may_include[$layer]})" >&2
            failed=1
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$layer" \
        --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' || true)
done
if ((failed)); then
    echo "check-layers: a layer includes one above it" >&2
    exit 1
fi
echo "check-layers: every layer includes only those under it"
