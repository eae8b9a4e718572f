#!/usr/bin/env bash
# Installs the Debian packages that building and testing NeritISO need. With --tests, also
# fills the cache of the Debian kernel that the tests boot under QEMU (tests/tools/qemu).
# Idempotent: when everything is present it only checks, quietly.
# Usage: scripts/setup.sh [--tests]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev ccache clang-format
    libgtest-dev libgmock-dev libbenchmark-dev
    # The window: Qt 6 Widgets, its platform plugins, and fonts for offscreen rendering.
    qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
    # File and folder icons where the desktop has no icon theme of its own (ui/icon_theme.cpp).
    adwaita-icon-theme
    # Checks of what `cmake --install` registers with the desktop.
    desktop-file-utils shared-mime-info
    # The session with the real window: a display, keys and clicks, and screenshots of it.
    xvfb xdotool imagemagick
    # Peers that make fixtures and judge our output in the tests and benchmarks.
    genisoimage xorriso libcdio-utils libarchive-tools p7zip-full python3 time hyperfine bchunk iat
    # What tests/tools/qemu needs to boot a kernel and SeaBIOS as readers of our images (the
    # packages its own setup.sh installs).
    qemu-system-x86 busybox-static nasm cpio gcc libc6-dev xz-utils
    # Bootable fixtures: grub-mkrescue (BIOS and EFI GRUB, mtools for its EFI image), isolinux.bin
    # and isohdpfx.bin for xorriso's -isohybrid-mbr, and UEFI firmware for booting under QEMU.
    grub-common grub-pc-bin grub-efi-amd64-bin mtools isolinux syslinux-common ovmf
    # An independent check of the GPTs a save rewrites (sgdisk -v: checksums, backup header).
    gdisk
)

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
[[ ${1:-} == --tests ]] || exit 0

# The kernel cache: run-guest.sh downloads and unpacks the kernel package into it, and builds
# the guest's initramfs there, on its first boot. One boot here fills it, as the qemu tools'
# setup.sh does after installing the packages above; that script runs apt-get as root itself,
# this one needs root only for apt-get update.
cache=${CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qemu-peer}
compgen -G "$cache/base-*.cpio.gz" >/dev/null && exit 0
echo "Filling $cache: a Debian kernel and one guest boot"
apt-cache show linux-image-amd64 >/dev/null 2>&1 || "${sudo[@]}" apt-get update -qq
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree" && echo ok >"$work/tree/ok.txt"
genisoimage -quiet -o "$work/fill.iso" "$work/tree"
tests/tools/qemu/run-guest.sh "$work/fill.iso" "$work/guest" >/dev/null
