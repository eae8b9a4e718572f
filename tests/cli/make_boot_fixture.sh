#!/bin/bash
# make_boot_fixture.sh KIND OUT   Makes a bootable image whose boot loader writes to COM1:
#   NERIT-BOOT <loader>, NERIT-BOOT word kelp (read from a file of the image, so the loader found
#   its files on the disc), NERIT-BOOT-END.
# KIND: grub (grub-mkrescue: BIOS and UEFI, as CD and as hard disk), isohybrid (xorriso: isolinux
# with a boot info table and an isohybrid MBR, and a GRUB EFI FAT entry with GPT), isolinux
# (genisoimage: isolinux as a no-emulation entry with a boot info table). Every image also holds
# nerit/remove.txt and nerit/rename.txt for edits that leave the boot files alone; EXTRA (env), a
# folder copied in as /extra, makes the image another tool's edit of the one without it.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 grub|isohybrid|isolinux OUT" >&2; exit 64; }
kind=$1; out=$(realpath "$2")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree/nerit"
echo kelp > "$tree/nerit/word.txt"
echo remove > "$tree/nerit/remove.txt"
echo rename > "$tree/nerit/rename.txt"
[ -z "${EXTRA:-}" ] || cp -r "$EXTRA" "$tree/extra"

# A GRUB script that says which loader ran and what the image's word file holds, then powers off.
grub_script() {
    cat <<EOF
serial --unit=0 --speed=115200
terminal_input serial
terminal_output serial
$1
echo "NERIT-BOOT $2"
echo -n "NERIT-BOOT word "
cat /nerit/word.txt
echo "NERIT-BOOT-END"
halt
EOF
}

isolinux_tree() {
    mkdir -p "$tree/isolinux"
    cp /usr/lib/ISOLINUX/isolinux.bin "$tree/isolinux/"
    cp /usr/lib/syslinux/modules/bios/{ldlinux,libcom32,cat}.c32 "$tree/isolinux/"
    # Its SAY and DISPLAY lines come before the serial console is up: a module that isolinux
    # loads from the disc prints a file of the disc instead.
    printf 'NERIT-BOOT isolinux\nNERIT-BOOT word kelp\nNERIT-BOOT-END\n' > "$tree/isolinux/word.txt"
    printf 'SERIAL 0 115200\nDEFAULT show\nLABEL show\n  COM32 cat.c32\n  APPEND word.txt\n' \
        > "$tree/isolinux/isolinux.cfg"
}

# A FAT image holding a standalone GRUB as the removable-media loader, which finds the ISO 9660
# tree by its word file.
efi_fat() {
    grub_script "search --no-floppy --file /nerit/word.txt --set=root" grub-efi > "$work/grub.cfg"
    grub-mkstandalone -O x86_64-efi -o "$work/BOOTX64.EFI" \
        --install-modules="normal configfile search search_fs_file iso9660 part_gpt part_msdos
                           fat cat echo serial terminal halt" \
        --modules="iso9660 part_gpt part_msdos" --locales= --fonts= --themes= \
        "boot/grub/grub.cfg=$work/grub.cfg"
    mformat -i "$1" -C -T 4096 -h 2 -s 32 ::
    mmd -i "$1" ::/EFI ::/EFI/BOOT
    mcopy -i "$1" "$work/BOOTX64.EFI" ::/EFI/BOOT/BOOTX64.EFI
}

case "$kind" in
    grub)
        mkdir -p "$tree/boot/grub"
        grub_script "" grub > "$tree/boot/grub/grub.cfg"
        grub-mkrescue -o "$out" "$tree" >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
        ;;
    isohybrid)
        isolinux_tree
        efi_fat "$tree/efi.img"
        xorriso -as mkisofs -quiet -R -J -isohybrid-mbr /usr/lib/ISOLINUX/isohdpfx.bin \
            -b isolinux/isolinux.bin -c isolinux/boot.cat -no-emul-boot -boot-load-size 4 \
            -boot-info-table -eltorito-alt-boot -e efi.img -no-emul-boot -isohybrid-gpt-basdat \
            -o "$out" "$tree" 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
        ;;
    isolinux)
        isolinux_tree
        genisoimage -quiet -R -J -b isolinux/isolinux.bin -c isolinux/boot.cat -no-emul-boot \
            -boot-load-size 4 -boot-info-table -o "$out" "$tree"
        ;;
    *) echo "$0: unknown kind $kind" >&2; exit 64 ;;
esac
