#!/usr/bin/env bash
# Runs each fuzz target of a fuzzing build tree: first over the findings kept as regression
# cases, then for SECONDS on its corpus (seeds written by make_seeds and by genisoimage; the
# drive replies' and Rock Ridge entries' seeds by make_seeds alone). With TARGETS (kinds: iso,
# bin, cif, drive, rock_ridge) only those run.
# A new finding is left in BUILD/fuzz-artifacts and fails the run.
set -euo pipefail
build=${1:?usage: run-fuzzers.sh BUILD_DIR [SECONDS] [TARGETS]}
seconds=${2:-60}
kinds=(${3:-iso bin cif drive rock_ridge})
here=$(cd "$(dirname "$0")" && pwd)
fuzz="$build/tests/fuzz"
work="$build/fuzz-work"
mkdir -p "$work/seeds"/{iso,bin,cif,drive,rock_ridge} "$build/fuzz-artifacts"

"$fuzz/make_seeds" "$work/seeds"
# Real mastering output too: Joliet, Rock Ridge and an El Torito floppy image.
tree="$work/tree"
rm -rf "$tree" && mkdir -p "$tree/sub/deeper" && printf 'hello' > "$tree/sub/a file.txt"
printf 'x' > "$tree/sub/deeper/Long name for Joliet.txt"
head -c 1228800 /dev/zero > "$tree/boot.img"
genisoimage -quiet -J -R -b boot.img -c boot.cat -o "$work/made.iso" "$tree" 2>/dev/null
# Up to the boot image; the system area is never read.
head -c $((60 * 2048)) "$work/made.iso" | tail -c +32769 > "$work/seeds/iso/genisoimage"
python3 - "$work/seeds/iso/genisoimage" "$work/seeds" <<'PY'
import sys
body = open(sys.argv[1], 'rb').read()
for kind, offset in (('bin', 16), ('cif', 24)):
    out = bytearray()
    for i in range(0, len(body), 2048):
        sector = bytearray(2352)
        sector[offset:offset + 2048] = body[i:i + 2048].ljust(2048, b'\0')
        out += sector
    open(f'{sys.argv[2]}/{kind}/genisoimage', 'wb').write(out)
PY

status=0
for kind in "${kinds[@]}"; do
    case $kind in
        drive) name=fuzz_drive_reply ;;
        rock_ridge) name=fuzz_rock_ridge ;;
        *) name=fuzz_open_$kind ;;
    esac
    target="$fuzz/$name"
    regressions=("$here/regressions/$kind"/*)
    if [[ -e "${regressions[0]}" ]]; then
        echo "== $name: ${#regressions[@]} regression cases"
        "$target" "${regressions[@]}" >/dev/null 2>&1 || { echo "regression case failed"; status=1; }
    fi
    corpus="$work/corpus/$kind"
    mkdir -p "$corpus"
    echo "== $name: ${seconds}s"
    if ! "$target" "$corpus" "$work/seeds/$kind" -max_total_time="$seconds" -max_len=262144 \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-artifacts/$kind-" 2>"$work/$kind.log"; then
        tail -40 "$work/$kind.log"
        status=1
    fi
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$work/$kind.log" || true
done
exit $status
