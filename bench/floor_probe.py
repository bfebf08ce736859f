#!/usr/bin/env python3
"""The disk's floor for a data set: writes the set's layout (its folders, and files of the same
sizes filled from one buffer in memory) into DST on four threads, reading no source. Followed
by `sync -f DST` it is what a copy of the set can at best come to on this disk.

    bench/floor_probe.py LAYOUT DST && sync -f DST

LAYOUT is made once, untimed, by `bench/floor_probe.py --layout SRC LAYOUT`: one line per entry,
"d PATH" or "f SIZE PATH", paths relative to SRC."""
import os
import sys
from concurrent.futures import ThreadPoolExecutor


def write_layout(src, layout):
    with open(layout, "wb") as out:
        for folder, subfolders, files in os.walk(src):
            rel = os.path.relpath(folder, src)
            if rel != ".":
                out.write(b"d " + os.fsencode(rel) + b"\n")
            for name in files:
                path = os.path.join(folder, name)
                size = os.lstat(path).st_size
                out.write(b"f %d " % size + os.fsencode(os.path.relpath(path, src)) + b"\n")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--layout":
        write_layout(sys.argv[2], sys.argv[3])
        return
    layout, dst = sys.argv[1], os.fsencode(sys.argv[2])
    folders, files = [], []
    with open(layout, "rb") as lines:
        for line in lines:
            kind, rest = line.rstrip(b"\n").split(b" ", 1)
            if kind == b"d":
                folders.append(rest)
            else:
                size, path = rest.split(b" ", 1)
                files.append((int(size), path))
    largest = max((size for size, _ in files), default=0)
    buffer = memoryview(b"\x5a" * min(largest, 1 << 20))
    os.mkdir(dst)
    for folder in folders:
        os.mkdir(os.path.join(dst, folder))

    def write(entry):
        size, path = entry
        fd = os.open(os.path.join(dst, path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            while size > 0:
                size -= os.write(fd, buffer[:min(size, len(buffer))])
        finally:
            os.close(fd)

    with ThreadPoolExecutor(4) as pool:
        for _ in pool.map(write, files, chunksize=256):
            pass


if __name__ == "__main__":
    main()
