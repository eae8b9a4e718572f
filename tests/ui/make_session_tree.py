#!/usr/bin/env python3
"""Makes the folder the window session adds: COUNT files of random sizes and bytes spread over
the folder itself and a few subfolders, one of them two levels down, some of them empty.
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
