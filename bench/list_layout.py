#!/usr/bin/env python3
"""Lists a data set's layout for bench/floor_probe: one line per entry below SRC, "d PATH" for a
folder (before what it holds) and "f SIZE PATH" for a file, paths relative to SRC.

    bench/list_layout.py SRC LAYOUT"""
import os
import sys


def main():
    src, layout = sys.argv[1], sys.argv[2]
    with open(layout, "wb") as out:
        for folder, subfolders, files in os.walk(src):
            rel = os.path.relpath(folder, src)
            if rel != ".":
                out.write(b"d " + os.fsencode(rel) + b"\n")
            for name in files:
                path = os.path.join(folder, name)
                size = os.lstat(path).st_size
                out.write(b"f %d " % size + os.fsencode(os.path.relpath(path, src)) + b"\n")


if __name__ == "__main__":
    main()
