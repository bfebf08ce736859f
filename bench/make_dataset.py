#!/usr/bin/env python3
"""Generates a synthetic Vantora source folder for the benchmarks.

The folder looks like published data (see examples/Plant): one sub-folder per site with
Vantora.xml, CubeMapMeta.xml, markup.xml, the viewer page, a style sheet, a script, an images
folder and a Cubes folder of tiles; beside them a Docs folder that the markup and the geotags
link to, SiteMap.htm, SiteMap.png and GeoTags.xml.

Tile bytes are incompressible (SHAKE-256 output), so archive times measure the archiver and not
the redundancy of the data. Everything, bytes included, follows from --seed: the same arguments
give the same folder.

Tiles cycle through five kinds; the Global copy leaves out the first three:
  rgb_<i>_1024.jpg, img_<i>.png, tile_<i>_256.<k>.dat   (left out by Global)
  pano_<i>.jpg, tile_<i>_512.dat                        (kept)

Only the standard library is used.
"""

import argparse
import hashlib
import os
import random
import struct
import sys
import uuid
import zlib

PRESETS = {
    # name: (sites, tiles per site, tile size in bytes, one big tile's size or 0,
    #        same-named linked files of the first site, bytes of the first site's markup or 0)
    "tiny": (2, 5, 64 * 1024, 0, 0, 0),
    "medium": (8, 128, 64 * 1024, 0, 0, 0),      # about 1.1k files, 64 MiB
    "large": (40, 250, 100 * 1024, 0, 0, 0),     # about 10.4k files, 1.0 GB
    "small": (40, 250, 4 * 1024, 0, 0, 0),       # about 10.4k files of 4 KiB
    "many": (100, 1000, 2 * 1024, 0, 0, 0),      # about 100k small files, 200 MiB
    "bigtile": (1, 0, 0, 2 << 30, 0, 0),         # one site with one 2 GiB tile
    "names8k": (1, 0, 0, 0, 8000, 0),            # one markup linking 8,000 files named photo.jpg
    "names50k": (1, 0, 0, 0, 50000, 0),          # the same with 50,000
    "bigmarkup": (1, 0, 0, 0, 0, 200 * 10**6),   # one site whose markup.xml is 200 MB
}
BIG_TILE_BLOCK = 1 << 20

TILE_KINDS = 5
DOC_COUNT = 8
LINKS_PER_SITE = 3
GEOTAG_COUNT = 4
MAP_WIDTH, MAP_HEIGHT = 1024, 768

SITE_WORDS = ["Pump House", "Boiler", "Tank Farm", "Control Room", "Compressor", "Gate",
              "Cooling Tower", "Substation", "Warehouse", "Loading Bay", "Flare", "Pipe Rack"]


class Writer:
    """Writes files below one root and keeps the totals."""

    def __init__(self, root, seed):
        self.root = root
        self.seed = seed
        self.files = 0
        self.bytes = 0

    def text(self, rel, content, crlf=False):
        data = content.replace("\n", "\r\n") if crlf else content
        self.raw(rel, data.encode("utf-8"))

    def raw(self, rel, data):
        path = os.path.join(self.root, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        self.files += 1
        self.bytes += len(data)

    def big(self, rel, size):
        """A large file written block by block: SHAKE-256 bytes, one block repeated, so that
        gigabytes are written at the speed of the disk. Each block is incompressible."""
        path = os.path.join(self.root, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        block = hashlib.shake_256(b"%d\0%s" % (self.seed, rel.encode("utf-8"))).digest(BIG_TILE_BLOCK)
        with open(path, "wb") as f:
            for offset in range(0, size, BIG_TILE_BLOCK):
                f.write(block[:min(BIG_TILE_BLOCK, size - offset)])
        self.files += 1
        self.bytes += size

    def noise(self, rel, size):
        # Keyed by seed and path, so each file's bytes are fixed whatever else changes.
        key = b"%d\0%s" % (self.seed, rel.encode("utf-8"))
        self.raw(rel, hashlib.shake_256(key).digest(size))


def png(width, height, rng):
    """A small valid RGB PNG: a few colour bands."""
    bands = [bytes(rng.randrange(256) for _ in range(3)) for _ in range(4)]
    rows = []
    for y in range(height):
        colour = bands[y * len(bands) // height]
        rows.append(b"\0" + colour * width)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def tile_name(i, rng):
    kind = i % TILE_KINDS
    if kind == 0:
        return "rgb_%d_1024.jpg" % i
    if kind == 1:
        return "img_%d.png" % i
    if kind == 2:
        return "tile_%d_256.%d.dat" % (i, rng.randrange(4))
    if kind == 3:
        return "pano_%d.jpg" % i
    return "tile_%d_512.dat" % i


def xml_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def make_docs(w, rng):
    """Docs folder: datasheets (text), photos and manuals (noise); names with blanks as in real data."""
    docs = []
    for n in range(DOC_COUNT):
        kind = n % 3
        if kind == 0:
            name = "Valve V-%d datasheet.txt" % (101 + n)
            w.text("Docs/" + name, "Valve V-%d\nRated pressure: %d bar\n" % (101 + n, rng.randrange(10, 200)))
        elif kind == 1:
            name = "photo_%d.jpg" % n
            w.noise("Docs/" + name, rng.randrange(20, 120) * 1024)
        else:
            name = "Pump P-%d manual.pdf" % n
            w.noise("Docs/" + name, rng.randrange(50, 300) * 1024)
        docs.append(name)
    return docs


def same_named_markups(w, site, count):
    """`count` files named photo.jpg, each in its own folder below Same/<site>, and a markup
    that links each: in a package folder they become photo.jpg, photo (1).jpg, ..."""
    width = len(str(count))
    markups = []
    for k in range(count):
        folder = "Same/%s/%0*d" % (site, width, k)
        w.text(folder + "/photo.jpg", "%s\n" % folder)
        markups.append('  <mv:Markup>\n    <mv:Url>..\\%s\\photo.jpg</mv:Url>\n  </mv:Markup>\n'
                       % folder.replace("/", "\\"))
    return markups


def padding_markups(size, docs, rng):
    """Markups of about `size` characters in all, as the survey teams write them: a name, a
    position and a web page each; one in a hundred links a file of the Docs folder."""
    markups, total, n = [], 0, 0
    while total < size:
        n += 1
        link = ('    <mv:Url>..\\Docs\\%s</mv:Url>\n' % docs[n % len(docs)]) if n % 100 == 0 else ""
        markup = ('  <mv:Markup>\n'
                  '    <mv:Name>Point %d</mv:Name>\n'
                  '    <mv:Position yaw="%.1f" pitch="%.1f"/>\n'
                  '%s'
                  '    <mv:HREF>http://www.brenlow.example/plant/point-%d</mv:HREF>\n'
                  '  </mv:Markup>\n'
                  % (n, rng.uniform(0, 360), rng.uniform(-45, 45), link, n))
        markups.append(markup)
        total += len(markup)
    return markups


def make_site(w, site, title, rng, tiles, tile_size, docs, big_tile, same_named=0, markup_bytes=0):
    guid = str(uuid.UUID(int=rng.getrandbits(128), version=4))  # lower case, no braces
    names = [tile_name(i, rng) for i in range(tiles)]
    start = next((n for n in names if n.startswith("pano_")), names[0] if names else "")

    w.text(site + "/Vantora.xml",
           '<?xml version="1.0" encoding="UTF-8"?>\n'
           '<Vantora version="3.2">\n'
           '  <Site name="%s" start="Cubes/%s"/>\n'
           '</Vantora>\n' % (xml_escape(title), start))

    w.text(site + "/CubeMapMeta.xml",
           '<?xml version="1.0" encoding="UTF-8"?>\n'
           '<!-- Published by the Vantora publisher; one cube map per scan. -->\n'
           '<Qarn:CubeMapMeta xmlns:Qarn="urn:brenlow:qarn">\n'
           '  <Qarn:Uid>%s</Qarn:Uid>\n'
           '  <Qarn:ScanMeta>\n'
           '    <Qarn:scanName>%s</Qarn:scanName>\n'
           '    <Qarn:scanDate>2026-%02d-%02d</Qarn:scanDate>\n'
           '  </Qarn:ScanMeta>\n'
           '  <Qarn:CoordinateSystem>\n'
           '    <Qarn:centerPointX>%.5f</Qarn:centerPointX>\n'
           '    <Qarn:centerPointY>%.5f</Qarn:centerPointY>\n'
           '    <Qarn:centerPointZ>%.5f</Qarn:centerPointZ>\n'
           '  </Qarn:CoordinateSystem>\n'
           '  <Qarn:Faces size="1024" format="jpg"/>\n'
           '</Qarn:CubeMapMeta>\n'
           % (guid, xml_escape(title), rng.randrange(1, 13), rng.randrange(1, 29),
              rng.uniform(-500, 500), rng.uniform(-500, 500), rng.uniform(90, 110)))

    markups = same_named_markups(w, site, same_named)
    for n, doc in enumerate(rng.sample(docs, min(LINKS_PER_SITE, len(docs)))):
        element = "mv:Url" if n % 2 == 0 else "mv:HREF"
        markups.append('  <mv:Markup>\n'
                       '    <mv:Name>Mark %d</mv:Name>\n'
                       '    <mv:Position yaw="%.1f" pitch="%.1f"/>\n'
                       '    <%s>..\\Docs\\%s</%s>\n'
                       '  </mv:Markup>\n'
                       % (n + 1, rng.uniform(0, 360), rng.uniform(-45, 45), element, doc, element))
    markups.append('  <mv:Markup>\n'
                   '    <mv:Name>Web page</mv:Name>\n'
                   '    <mv:Position yaw="0.0" pitch="0.0"/>\n'
                   '    <mv:HREF>http://www.brenlow.example/plant/%s</mv:HREF>\n'
                   '  </mv:Markup>\n' % site.lower())
    markups += padding_markups(markup_bytes - sum(map(len, markups)), docs, rng)
    w.text(site + "/markup.xml",
           '<?xml version="1.0" encoding="UTF-8"?>\n'
           '<mv:Markups xmlns:mv="urn:brenlow:vantora:markup">\n'
           '  <mv:GUID>%s</mv:GUID>\n' % guid + "".join(markups) + '</mv:Markups>\n')

    w.text(site + "/MorvathXUI.xslt",
           '<?xml version="1.0" encoding="UTF-8"?>\n'
           '<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">\n'
           '<xsl:template match="/">\n'
           '<html>\n<head>\n<title>%s</title>\n'
           '<link rel="stylesheet" href="viewer.css"/>\n'
           '<script type="text/javascript" src="viewer.js"></script>\n'
           '<script type="text/javascript">\n'
           '  var markupFilename = "markup.xml";\n'
           '  function OnViewerReady()\n  {\n'
           '\t\tMV_Control.LoadMarks(markupFilename, false);\n'
           '  }\n</script>\n</head>\n'
           '<body onload="OnViewerReady()"><div id="viewer"></div></body>\n'
           '</html>\n</xsl:template>\n</xsl:stylesheet>\n' % xml_escape(title), crlf=True)
    w.text(site + "/viewer.css", "body { margin: 0; background: #222; }\n#viewer { width: 100%; }\n")
    w.text(site + "/viewer.js", "function StartViewer() { return true; }\n")
    w.raw(site + "/images/thumb.png", png(32, 24, rng))
    w.raw(site + "/images/compass.png", png(16, 16, rng))
    w.noise(site + "/images/logo.jpg", 3000)

    for name in names:
        w.noise(site + "/Cubes/" + name, tile_size)
    if big_tile:
        # A kind the Global copy keeps.
        w.big(site + "/Cubes/tile_big_512.dat", big_tile)


def generate(out, sites, tiles, tile_size, seed, big_tile=0, same_named=0, markup_bytes=0):
    # Never delete anything here: an output path typed by mistake must not cost anyone data.
    if os.path.isdir(out) and os.listdir(out):
        raise SystemExit("make_dataset.py: %s exists and is not empty; remove it first" % out)
    os.makedirs(out, exist_ok=True)
    rng = random.Random(seed)
    w = Writer(out, seed)
    docs = make_docs(w, rng)

    width = max(2, len(str(sites)))
    areas = []
    for s in range(sites):
        site = "Site%0*d" % (width, s + 1)
        title = "%s %d" % (SITE_WORDS[s % len(SITE_WORDS)], s + 1)
        first = s == 0
        make_site(w, site, title, rng, tiles, tile_size, docs, big_tile,
                  same_named if first else 0, markup_bytes if first else 0)
        areas.append('<area title="%s" shape="circle" coords="%d,%d,6" href="%s/Vantora.xml">\n'
                     % (xml_escape(title), rng.randrange(10, MAP_WIDTH - 10),
                        rng.randrange(10, MAP_HEIGHT - 10), site))

    w.text("SiteMap.htm",
           '<html>\n<head><title>Benchmark plant - site map</title></head>\n<body>\n'
           '<img src="SiteMap.png" usemap="#plant" width="%d" height="%d" alt="Plant">\n'
           '<map name="plant">\n' % (MAP_WIDTH, MAP_HEIGHT)
           + "".join(areas) + '</map>\n</body>\n</html>\n')
    w.raw("SiteMap.png", png(MAP_WIDTH // 4, MAP_HEIGHT // 4, rng))

    tags = []
    for n in range(GEOTAG_COUNT):
        tags.append('  <GeoTag>\n    <Name>Point %d</Name>\n'
                    '    <Latitude>%.4f</Latitude>\n    <Longitude>%.4f</Longitude>\n'
                    '    <Link>..\\Docs\\%s</Link>\n  </GeoTag>\n'
                    % (n + 1, rng.uniform(51.4, 51.5), rng.uniform(5.4, 5.5), docs[n % len(docs)]))
    tags.append('  <GeoTag>\n    <Name>Site office</Name>\n'
                '    <Latitude>51.4420</Latitude>\n    <Longitude>5.4710</Longitude>\n'
                '    <Link>http://www.brenlow.example/office</Link>\n  </GeoTag>\n')
    w.text("GeoTags.xml", '<?xml version="1.0" encoding="UTF-8"?>\n<GeoTags>\n' + "".join(tags) + '</GeoTags>\n')
    return w


def main(argv):
    parser = argparse.ArgumentParser(
        description="Generate a synthetic Vantora source folder for the benchmarks.",
        epilog="Presets: " + ", ".join("%s = %d sites x %d tiles x %d bytes" % (k, *v[:3])
                                       + (" + one tile of %d bytes" % v[3] if v[3] else "")
                                       + (" + %d linked files named photo.jpg" % v[4] if v[4] else "")
                                       + (" + a markup of %d bytes" % v[5] if v[5] else "")
                                       for k, v in PRESETS.items())
               + ". Explicit options override the preset. The output folder must be new or empty.")
    parser.add_argument("output", help="source folder to create (must not exist or be empty)")
    parser.add_argument("--preset", choices=sorted(PRESETS), default="tiny")
    parser.add_argument("--sites", type=int)
    parser.add_argument("--tiles-per-site", type=int)
    parser.add_argument("--tile-size", type=int, help="bytes per tile (preset default, 64 KiB for medium)")
    parser.add_argument("--big-tile", type=int, help="bytes of one more tile in each site (0: none)")
    parser.add_argument("--same-named", type=int,
                        help="files named photo.jpg, each in its own folder, linked by the first site")
    parser.add_argument("--markup-bytes", type=int, help="about this many bytes of markup in the first site")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv)

    sites, tiles, tile_size, big_tile, same_named, markup_bytes = PRESETS[args.preset]
    big_tile = args.big_tile if args.big_tile is not None else big_tile
    same_named = args.same_named if args.same_named is not None else same_named
    markup_bytes = args.markup_bytes if args.markup_bytes is not None else markup_bytes
    sites = args.sites if args.sites is not None else sites
    tiles = args.tiles_per_site if args.tiles_per_site is not None else tiles
    tile_size = args.tile_size if args.tile_size is not None else tile_size
    if sites < 1 or min(tiles, tile_size, big_tile, same_named, markup_bytes) < 0:
        parser.error("--sites must be at least 1; the other sizes not negative")

    w = generate(args.output, sites, tiles, tile_size, args.seed, big_tile, same_named, markup_bytes)
    print("%s: %d sites x %d tiles x %d bytes, seed %d: %d files, %d bytes"
          % (args.output, sites, tiles, tile_size, args.seed, w.files, w.bytes))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
