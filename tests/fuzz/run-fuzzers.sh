#!/usr/bin/env bash
# Runs each fuzz target of a fuzzing build tree: first over the findings kept as regression
# cases, then for SECONDS on its corpus (seeds written by make_seeds, genisoimage and xorriso; the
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

# Adds a made image to the seeds of the iso, bin and cif targets (raw sectors for these two):
# without the system area, which is never read, and cut after its last used sector, or after
# SECTORS, so that it stays small.
add_seed() {
    python3 - "$work/seeds" "$@" <<'PY'
import sys
seeds, name, path = sys.argv[1:4]
image = open(path, 'rb').read()
sectors = [image[i:i + 2048].ljust(2048, b'\0') for i in range(0, len(image), 2048)]
if len(sys.argv) > 4:
    sectors = sectors[:int(sys.argv[4])]
while sectors and not any(sectors[-1]):
    sectors.pop()
body = sectors[16:]
open(f'{seeds}/iso/{name}', 'wb').write(b''.join(body))
for kind, offset in (('bin', 16), ('cif', 24)):
    out = bytearray()
    for sector in body:
        raw = bytearray(2352)
        raw[offset:offset + 2048] = sector
        out += raw
    open(f'{seeds}/{kind}/{name}', 'wb').write(out)
PY
}

# Real mastering output too: Joliet, Rock Ridge and an El Torito floppy image, cut at the boot
# image (zeros, as is everything after it but one small file).
tree="$work/tree"
rm -rf "$tree" && mkdir -p "$tree/sub/deeper" && printf 'hello' > "$tree/sub/a file.txt"
printf 'x' > "$tree/sub/deeper/Long name for Joliet.txt"
head -c 1228800 /dev/zero > "$tree/boot.img"
genisoimage -quiet -J -R -b boot.img -c boot.cat -o "$work/made.iso" "$tree" 2>/dev/null
add_seed genisoimage "$work/made.iso" 60

# A tree with every kind of Rock Ridge entry the mastering tools write: links (relative,
# absolute, through . and .., to a folder, and one whose target needs SL pieces continued
# through CE), a FIFO, a device when we may make one (PN), names over 200 bytes (NM continued
# through CE), odd modes and old times (PX, TF), and folders deeper than 8 levels, which
# genisoimage and xorriso with a relocation folder move there (CL, PL, RE) and plain xorriso
# keeps deep.
rr="$work/rr-tree"
rm -rf "$rr" && mkdir -p "$rr"/{links,special,modes/sticky} "$rr/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10"
printf 'deep' > "$rr/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/leaf.txt"
printf 'x' > "$rr/links/target.txt"
ln -s target.txt "$rr/links/relative"
ln -s /etc/hostname "$rr/links/absolute"
ln -s ./../links/./target.txt "$rr/links/dots"
ln -s ../d1/d2 "$rr/links/to-folder"
ln -s "$(printf '../component-%03d/' {1..24})end" "$rr/links/long-target"
long=$(printf 'long-name-%.0s' {1..24})
printf 'l' > "$rr/$long.txt"
mkdir "$rr/folder-$long"
mkfifo "$rr/special/fifo"
mknod "$rr/special/null" c 1 3 2>/dev/null || true
for mode in 4755 2750 1644 0000 0604 0777; do
    printf '%s' "$mode" > "$rr/modes/mode-$mode" && chmod "$mode" "$rr/modes/mode-$mode"
done
chmod 1777 "$rr/modes/sticky"
touch -d '1970-01-01 00:00:01 UTC' "$rr/modes/mode-0604"
touch -d '2099-12-31 23:59:59 UTC' "$rr/modes/mode-0777"
genisoimage -quiet -J -R -o "$work/rr-genisoimage.iso" "$rr" 2>/dev/null
add_seed genisoimage-rr "$work/rr-genisoimage.iso"
xorriso -as mkisofs -quiet -J -R -o "$work/rr-xorriso.iso" "$rr" 2>/dev/null
add_seed xorriso-rr "$work/rr-xorriso.iso"
xorriso -as mkisofs -quiet -J -R -rr_reloc_dir rr_moved -o "$work/rr-xorriso-moved.iso" "$rr" \
    2>/dev/null
add_seed xorriso-rr-moved "$work/rr-xorriso-moved.iso"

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
