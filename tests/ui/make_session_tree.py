#!/usr/bin/env python3
"""Makes the folder the window session adds: COUNT files of random sizes and bytes spread over
the folder itself and a few subfolders, one of them two levels down, some of them empty; and
what only Rock Ridge keeps: a name longer than Joliet's 64 characters, a script and a private
file by their modes, links to a file and to a folder, folders nested past ISO 9660's eight
levels.
Usage: make_session_tree.py FOLDER COUNT SEED"""
import os
import random
import sys

folder, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
# Sizes around a sector's 2,048 bytes and past a few of them, and empty files.
sizes = [0, 1, 2047, 2048, 2049, 65536]
places = ["", "docs", "media", "media/clips", "old", "spare"]
for place in places:
    os.makedirs(os.path.join(folder, place), exist_ok=True)
for number in range(count):
    size = sizes[number] if number < len(sizes) else rng.randrange(0, 40000)
    name = os.path.join(folder, rng.choice(places), f"File{number:04d}.dat")
    with open(name, "wb") as out:
        out.write(rng.randbytes(size))

long_name = "A Rather Long Mixed-Case Name That Joliet Cuts Short.And Keeps On.txt"
with open(os.path.join(folder, long_name), "w") as out:
    out.write("long\n")
for name, mode in (("docs/run.sh", 0o755), ("media/private.txt", 0o600)):
    with open(os.path.join(folder, name), "w") as out:
        out.write(name + "\n")
    os.chmod(os.path.join(folder, name), mode)
os.symlink("../docs/run.sh", os.path.join(folder, "media/run-link"))
os.symlink("clips", os.path.join(folder, "media/to-clips"))
deep = os.path.join(folder, "docs", *"abcdefghij")
os.makedirs(deep)
with open(os.path.join(deep, "deep.txt"), "w") as out:
    out.write("deep\n")
