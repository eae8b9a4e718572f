# Sourced by the benchmarks of a CD-sized image: make_cd_image IMAGE makes it once, about 700 MB
# from random files with xorriso, and leaves it be when it is there.
make_cd_image() {
    local image=$1
    local tree="$image.tree"
    [[ -s "$image" ]] && return
    echo "Making $image (once)"
    rm -rf "$tree"
    mkdir -p "$tree"
    for number in 1 2 3 4 5 6 7; do
        head -c 100000000 /dev/urandom >"$tree/part_$number.bin"
    done
    xorriso -as mkisofs -quiet -J -R -o "$image" "$tree"
    rm -rf "$tree"
}
