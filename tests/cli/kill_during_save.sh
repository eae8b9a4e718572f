#!/usr/bin/env bash
# Kills `neritiso-cli edit X --add ... --save` and `... --saveas Y` with SIGKILL at moments
# spread over the save of a 300 MB image. Afterwards X must hold its old tree or its new one,
# every file intact, as bsdtar extracts it; Y must be as it was, or the whole new image when
# the kill came after its rename.
# Usage: kill_during_save.sh NERITISO_CLI [WORK_FOLDER]
set -euo pipefail
cli=$1
work=${2:-$(mktemp -d)}
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"
cd "$work"

# The old tree: 300 MB in 30 files; the added folder: 60 MB in 60 files and a subfolder.
mkdir -p old added/sub
head -c $((300 << 20)) /dev/urandom >pool
for i in $(seq 0 29); do
    dd if=pool of="old/part$i.bin" bs=1M skip=$((i * 10)) count=10 status=none
done
for i in $(seq 0 59); do
    dd if=pool of="added/sub/file$i.dat" bs=1M skip=$i count=1 status=none
done
rm pool
"$cli" new --add /=old --saveas pristine.iso

# What bsdtar extracts from an image: every file's path and checksum.
tree_of() {
    local out
    out=$(mktemp -d "$work/x.XXXX")
    bsdtar -xf "$1" -C "$out"
    (cd "$out" && find . -type f -print0 | sort -z | xargs -0 md5sum)
    rm -rf "$out"
}

cp pristine.iso expected-new.iso
"$cli" edit expected-new.iso --add /=added --save
old_tree=$(tree_of pristine.iso)
new_tree=$(tree_of expected-new.iso)
[[ $old_tree != "$new_tree" ]]

# Runs the command with --progress and kills it once its progress has passed `lines` lines;
# sets `finished` when it ended before that.
kill_after() {
    local lines=$1
    shift
    "$cli" "$@" --progress 2>progress.txt &
    local pid=$!
    while kill -0 "$pid" 2>/dev/null && (($(wc -l <progress.txt) < lines)); do
        sleep 0.005
    done
    kill -KILL "$pid" 2>/dev/null || true
    local status=0
    wait "$pid" 2>/dev/null || status=$?
    finished=$((status == 0))
}

total=$("$cli" edit pristine.iso --add /=added --saveas scratch.iso --progress 2>&1 | wc -l)
rm -f scratch.iso
checked=0
for share in 0 5 30 60 90 99 100; do
    lines=$((total * share / 100 + 1))
    cp pristine.iso x.iso
    kill_after "$lines" edit x.iso --add /=added --save
    tree=$(tree_of x.iso)
    if [[ $tree != "$old_tree" && $tree != "$new_tree" ]]; then
        echo "FAIL: after a kill at $share% of an in-place save, the image holds neither tree" >&2
        diff <(echo "$old_tree") <(echo "$tree") | head >&2
        exit 1
    fi
    printf 'y-as-it-was-%s\n' "$share" >y.iso
    cp y.iso y-before
    kill_after "$lines" edit pristine.iso --add /=added --saveas y.iso
    # Killed before its rename, the target is untouched; after it, the whole new image.
    if ((finished)) || ! cmp -s y.iso y-before; then
        [[ $(tree_of y.iso) == "$new_tree" ]] || {
            echo "FAIL: after a kill at $share% of a Save As, the target changed" >&2
            exit 1
        }
    fi
    rm -f .y.iso.*.part
    checked=$((checked + 1))
done
echo "PASS: $checked kills during each kind of save, over $total progress lines"
