#!/bin/bash
# boot_screen.sh IMAGE MODE [TIMEOUT]   Boots IMAGE in qemu-system-x86_64 (TCG) and prints what
# the guest wrote to COM1 once a line holds EXPECT (env, default NERIT-BOOT-END) or TIMEOUT
# seconds (default 60) passed, or the firmware gave up: SeaBIOS restarts a second after no device
# booted, which ends QEMU (-no-reboot), and OVMF starts its shell. MODE: cd-bios, hd-bios (SeaBIOS), cd-uefi, hd-uefi (OVMF); as a CD
# the image is an ATAPI disc, as a hard disk a raw IDE disk opened with snapshot=on, so a boot
# never writes to IMAGE. Exit 0 when the marker came, 1 when not, 64 on bad use. The seconds the
# boot took go to stderr as "boot_screen: MODE SECONDS".
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 IMAGE cd-bios|hd-bios|cd-uefi|hd-uefi [TIMEOUT]" >&2; exit 64; }
image=$(realpath "$1"); mode=$2; timeout=${3:-60}; expect=${EXPECT:-NERIT-BOOT-END}
give_up='UEFI Interactive Shell'

[ -f "$image" ] || { echo "$0: no image $1" >&2; exit 64; }

# Debian's ovmf package has had the firmware under either name.
find_firmware() {
    local name
    for name in "$@"; do
        for dir in /usr/share/OVMF /usr/share/ovmf /usr/share/qemu; do
            [ -f "$dir/$name" ] && { echo "$dir/$name"; return 0; }
        done
    done
    echo "$0: no OVMF firmware ($*) under /usr/share/OVMF or /usr/share/ovmf" >&2
    exit 64
}

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
quoted=${image//,/,,}
firmware=()
case "$mode" in
    cd-bios | cd-uefi) disk=(-drive "file=$quoted,format=raw,if=none,media=cdrom,readonly=on,id=cd"
                             -device "ide-cd,drive=cd,bootindex=0") ;;
    hd-bios | hd-uefi) disk=(-drive "file=$quoted,format=raw,if=none,snapshot=on,id=hd"
                             -device "ide-hd,drive=hd,bootindex=0") ;;
    *) echo "$0: unknown mode $mode" >&2; exit 64 ;;
esac
if [[ $mode == *-uefi ]]; then
    code=$(find_firmware OVMF_CODE_4M.fd OVMF_CODE.fd)
    vars=$(find_firmware "$(basename "${code/CODE/VARS}")")
    # The firmware stores its boot entries in the vars file: each boot gets a fresh copy.
    cp "$vars" "$work/vars.fd"
    firmware=(-machine q35 -drive "if=pflash,format=raw,unit=0,readonly=on,file=$code"
              -drive "if=pflash,format=raw,unit=1,file=$work/vars.fd")
fi

out=$work/serial.txt
: > "$out"
t0=$(date +%s.%N)
qemu-system-x86_64 -accel tcg -m 256 -nodefaults -no-reboot -display none -monitor none \
    -vga std -boot reboot-timeout=1000 "${firmware[@]}" "${disk[@]}" -serial file:"$out" 2>"$work/qemu.err" &
qpid=$!
deadline=$(awk -v t="$t0" -v d="$timeout" 'BEGIN{printf "%.0f", (t+d)*10}')
while kill -0 "$qpid" 2>/dev/null && ! grep -qaE -- "$expect|$give_up" "$out" \
      && [ "$(date +%s%1N)" -lt "$deadline" ]; do sleep 0.2; done
# A guest that is powering itself off at that moment can leave QEMU deaf to SIGTERM.
kill "$qpid" 2>/dev/null || true
for _ in $(seq 30); do kill -0 "$qpid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$qpid" 2>/dev/null || true; wait "$qpid" 2>/dev/null || true
awk -v a="$t0" -v b="$(date +%s.%N)" -v m="$mode" 'BEGIN{printf "boot_screen: %s %.1f\n", m, b-a}' >&2
tr -d '\r' < "$out"
grep -qa -- "$expect" "$out" && exit 0
grep -v 'terminating on signal' "$work/qemu.err" | head -c 300 >&2 || true
exit 1
