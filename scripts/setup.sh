#!/usr/bin/env bash
# Installs the Debian packages that building and testing NeritISO need.
# Idempotent: when everything is present it only checks, quietly.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev ccache clang-format
    libgtest-dev libgmock-dev libbenchmark-dev
    # The window: Qt 6 Widgets, its platform plugins, and fonts for offscreen rendering.
    qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
    # Checks of what `cmake --install` registers with the desktop.
    desktop-file-utils shared-mime-info
    # Peers that make fixtures and judge our output in the tests and benchmarks.
    genisoimage xorriso libcdio-utils libarchive-tools p7zip-full python3 time hyperfine bchunk iat
    # What ../shared/tools/qemu needs to boot a kernel and SeaBIOS as readers of our images.
    qemu-system-x86 busybox-static nasm cpio gcc libc6-dev xz-utils
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
((${#missing[@]} == 0)) && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
