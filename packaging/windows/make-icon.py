#!/usr/bin/env python3
"""Writes vantora-ferrolo.ico from the window's PNG icons (16, 32, 48 and 256 pixels).

The entries hold the PNG files as they are, which Windows reads since Vista. Run it again
whenever the PNG icons change: packaging/windows/make-icon.py
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
ICONS = HERE.parent.parent / "src" / "app" / "window"
SIZES = (16, 32, 48, 256)


def main():
    images = [(size, (ICONS / f"FerroloIcon{size}.png").read_bytes()) for size in SIZES]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory, data = b"", b""
    for size, png in images:
        if png[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", png[16:24]) != (size, size):
            raise SystemExit(f"FerroloIcon{size}.png is not a {size}x{size} PNG image")
        # Width and height 0 stand for 256; 32 bits per pixel.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                                 len(png), offset + len(data))
        data += png
    (HERE / "vantora-ferrolo.ico").write_bytes(header + directory + data)


if __name__ == "__main__":
    main()
