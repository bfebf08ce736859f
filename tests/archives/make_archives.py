#!/usr/bin/env python3
"""Writes the small archives that `ferrolo --verify` is tested with: damaged/ holds archives that
other readers read differently from a strict one, or that unpack as something else than plain
files and folders; sound/ holds archives that every reader reads alike. Each is also a seed of
the fuzz target of the verdict (fuzz/corpus/package_verdict/), with a small archive of many
large documents; a test makes a large one of those where it needs it.

    tests/archives/make_archives.py     (from anywhere; the output folders are rewritten)
    tests/archives/make_archives.py --large-documents PATH COUNT MIB

The zip records are laid out by hand here, so that each archive can break exactly one rule."""

import os
import shutil
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, '..', '..', 'fuzz', 'corpus', 'package_verdict')

GUID = b'c8b16801-3a61-49cc-8c08-99e8f3dd0cf1'
FILE_MODE = 0o100644
FOLDER_MODE = 0o040755
UNIX = 3 << 8 | 63
UTF8_FLAG = 0x0800
DESCRIPTOR_FLAG = 0x0008


class Entry:
    """One entry; the local_* fields, when set, replace what its local header says."""

    def __init__(self, name, data=b'', mode=None, method=None, flags=0, made_by=UNIX,
                 descriptor=False):
        self.name = name
        self.data = data
        folder = name.endswith(b'/')
        self.mode = mode if mode is not None else (FOLDER_MODE if folder else FILE_MODE)
        self.method = method if method is not None else (8 if len(data) > 64 else 0)
        self.flags = flags | (DESCRIPTOR_FLAG if descriptor else 0)
        self.made_by = made_by
        self.descriptor = descriptor
        self.attributes = (self.mode << 16) | (0x10 if folder else 0)
        self.local_name = None
        self.local_flags = None
        self.local_crc = None
        self.descriptor_crc = None
        self.local_keeps_size = False  # with a data descriptor, as libarchive writes
        self.extra = b''
        self.offset = 0

    def packed(self):
        if self.method == 8:
            compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
            return compressor.compress(self.data) + compressor.flush()
        return self.data

    def crc(self):
        return zlib.crc32(self.data)

    def local(self):
        packed = self.packed()
        crc, sizes = self.crc(), (len(packed), len(self.data))
        if self.descriptor:
            crc, sizes = 0, (0, len(self.data) if self.local_keeps_size else 0)
        name = self.local_name if self.local_name is not None else self.name
        header = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20,
                             self.local_flags if self.local_flags is not None else self.flags,
                             self.method, 0, 33, self.local_crc if self.local_crc is not None else crc,
                             sizes[0], sizes[1], len(name), len(self.extra))
        header += name + self.extra + packed
        if self.descriptor:
            descriptor_crc = self.descriptor_crc if self.descriptor_crc is not None else self.crc()
            header += struct.pack('<IIII', 0x08074b50, descriptor_crc, len(packed), len(self.data))
        return header

    def central(self):
        packed = self.packed()
        return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, self.made_by, 20, self.flags,
                           self.method, 0, 33, self.crc(), len(packed), len(self.data),
                           len(self.name), len(self.extra), 0, 0, 0, self.attributes,
                           self.offset) + self.name + self.extra


def end_record(count, size, offset, comment=b'', on_disk=None):
    return struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count if on_disk is None else on_disk,
                       count, size, offset, len(comment)) + comment


def archive(entries, prefix=b'', hidden=None, hidden_at=None, comment=b'', end=None):
    """The archive of `entries`: `prefix` before them, the local part of `hidden` (an entry that
    no directory lists) before the entry at `hidden_at` or else right before the directory, then
    the directory and `end` (a function of the entry count, directory size and offset), by
    default a plain end record."""
    body = prefix
    for index, entry in enumerate(entries + [None]):
        if hidden is not None and index == (len(entries) if hidden_at is None else hidden_at):
            hidden.offset = len(body)
            body += hidden.local()
        if entry is not None:
            entry.offset = len(body)
            body += entry.local()
    directory = b''.join(entry.central() for entry in entries)
    if end is None:
        return body + directory + end_record(len(entries), len(directory), len(body), comment)
    return body + directory + end(len(entries), len(directory), len(body))


def package(*extra):
    """A small sound package, Plant/, with one site, and `extra` entries."""
    meta = (b'<?xml version="1.0" encoding="UTF-8"?>\n<Qarn:CubeMapMeta xmlns:Qarn="urn:brenlow:qarn">'
            b'<Qarn:Uid>' + GUID + b'</Qarn:Uid></Qarn:CubeMapMeta>\n')
    sites = (b'<?xml version="1.0"?>\n<maps><map name="default"><scan id="' + GUID
             + b'" x="120" y="85" size="6" /></map></maps>\n')
    entries = [
        Entry(b'Plant/'),
        Entry(b'Plant/SitesInfo.xml', sites),
        Entry(b'Plant/SWLocation.xml', b'<?xml version="1.0"?>\n<Registration/>\n'),
        Entry(b'Plant/Unit1/'),
        Entry(b'Plant/Unit1/CubeMapMeta.xml', meta),
        Entry(b'Plant/Unit1/Vantora.xml', b'<?xml version="1.0"?>\n<Vantora version="3.2"/>\n'),
        Entry(b'Plant/SharedData/'),
    ]
    return entries + list(extra)


def unicode_path(name, spelling):
    """An Info-ZIP Unicode Path extra block that spells `name` as `spelling`."""
    return struct.pack('<HHBI', 0x7075, 5 + len(spelling), 1, zlib.crc32(name)) + spelling


def evil():
    return Entry(b'Plant/../../evil.txt', b'written where the package never meant\n')


def two_directories():
    """A second directory and end record in the first end record's comment, listing an entry
    hidden before the first directory; a byte after it keeps it from ending the file."""
    entries = package()
    hidden = evil()
    first = archive(entries, hidden=hidden, end=lambda *_: b'')
    directory_size = len(b''.join(entry.central() for entry in entries))
    second = b''.join(entry.central() for entry in entries + [hidden])
    tail = second + end_record(len(entries) + 1, len(second), len(first) + 22) + b'\0'
    return first + end_record(len(entries), directory_size, len(first) - directory_size, tail)


def second_end_record_in_comment():
    """A comment that is a whole directory and end record ending the file: two end records."""
    entries = package()
    hidden = evil()
    first = archive(entries, hidden=hidden, end=lambda *_: b'')
    directory_size = len(b''.join(entry.central() for entry in entries))
    second = b''.join(entry.central() for entry in entries + [hidden])
    tail = second + end_record(len(entries) + 1, len(second), len(first) + 22)
    return first + end_record(len(entries), directory_size, len(first) - directory_size, tail)


def zip64_end(count, size, offset, plain_size=None):
    """The Zip64 end record and locator, then an end record that marks its entry count and
    directory offset for Zip64 and holds the directory size itself (`plain_size` when given)."""
    record = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, UNIX, 45, 0, 0, count, count, size,
                         offset)
    locator = struct.pack('<IIQI', 0x07064b50, 0, offset + size, 1)
    plain = end_record(0xFFFF, size if plain_size is None else plain_size, 0xFFFFFFFF)
    return record + locator + plain


def with_entry(change, *extra):
    entries = package(*extra)
    change(entries)
    return archive(entries)


def setting(name, **fields):
    def change(entries):
        entry = next(entry for entry in entries if entry.name == name)
        for key, value in fields.items():
            setattr(entry, key, value)
    return change


def unchanged(entries):
    pass


def made_on_windows(entries):
    """Entries as a Windows program writes them: no POSIX mode, only the DOS attributes."""
    for entry in entries:
        entry.made_by = 63
        entry.attributes = 0x10 if entry.name.endswith(b'/') else 0x20


PHOTO = b'\xff\xd8\xff\xe0 a photo ' * 4
DAMAGED = {
    'two-directories': two_directories(),
    'second-end-record-in-comment': second_end_record_in_comment(),
    'comment-with-directory-signature':
        archive(package(), comment=b'see PK\x01\x02 here'),
    'bytes-after-end-record': archive(package()) + b'\0\0\0\0',
    'entry-hidden-before-first': archive(package(), prefix=evil().local()),
    'entry-hidden-before-directory': archive(package(), hidden=evil()),
    'entry-hidden-between-entries': archive(package(), hidden=evil(), hidden_at=3),
    'entries-on-disk-differ':
        archive(package(), end=lambda count, size, offset: end_record(count, size, offset,
                                                                       on_disk=count - 1)),
    'zip64-end-record-disagrees':
        archive(package(), end=lambda count, size, offset: zip64_end(count, size, offset,
                                                                     plain_size=size + 46)),
    'local-name-differs': with_entry(setting(b'Plant/Unit1/Vantora.xml',
                                             local_name=b'Plant/Unit1/Vantora.xmm')),
    'local-flags-differ': with_entry(setting(b'Plant/Unit1/Vantora.xml', local_flags=UTF8_FLAG)),
    'stored-with-data-descriptor':
        with_entry(unchanged, Entry(b'Plant/SharedData/photo.jpg', PHOTO, method=0,
                                    descriptor=True)),
    'data-descriptor-disagrees':
        with_entry(setting(b'Plant/SWLocation.xml', descriptor=True, flags=DESCRIPTOR_FLAG,
                           method=8, descriptor_crc=1)),
    'symbolic-link-to-system-file':
        with_entry(unchanged, Entry(b'Plant/SharedData/photo.jpg', b'/etc/passwd',
                                    mode=0o120777)),
    'symbolic-link-out-of-package':
        with_entry(unchanged, Entry(b'Plant/Unit1/Cubes', b'../../../..', mode=0o120777)),
    'symbolic-link-target-with-line-feed':
        with_entry(unchanged, Entry(b'Plant/SharedData/photo.jpg',
                                    b'/etc/passwd\nSound package: Plant.zpk', mode=0o120777)),
    'device': with_entry(unchanged, Entry(b'Plant/SharedData/disk', b'', mode=0o060660)),
    'fifo': with_entry(unchanged, Entry(b'Plant/SharedData/pipe', b'', mode=0o010644)),
    'set-user-id': with_entry(unchanged, Entry(b'Plant/SharedData/tool', b'#!/bin/sh\n',
                                               mode=0o104755)),
    'sticky-folder': with_entry(unchanged, Entry(b'Plant/Docs/', mode=0o041777)),
    'names-differing-by-case':
        with_entry(unchanged, Entry(b'Plant/Unit1/markup.xml', b'<mv:Markups/>'),
                   Entry(b'Plant/Unit1/MARKUP.xml', b'<mv:Markups/>')),
    'file-and-folder-of-one-name':
        with_entry(unchanged, Entry(b'Plant/Docs', b'a file'),
                   Entry(b'Plant/Docs/a.txt', b'a file in a folder')),
    'utf8-name-without-flag':
        with_entry(unchanged, Entry('Plant/SharedData/caf\u00e9.txt'.encode(), b'coffee')),
    'flagged-name-not-utf8':
        with_entry(unchanged, Entry(b'Plant/SharedData/caf\xe9.txt', b'coffee', flags=UTF8_FLAG)),
    'unicode-path-field-renames':
        with_entry(setting(b'Plant/SWLocation.xml',
                           extra=unicode_path(b'Plant/SWLocation.xml', b'Plant/../../evil.txt'))),
    'file-without-folder': archive([Entry(b'hello.txt', b'hello')]),
    'folder-attribute-on-file':
        with_entry(setting(b'Plant/Unit1/Vantora.xml', attributes=(FILE_MODE << 16) | 0x10)),
}

SOUND = {
    'small-package': archive(package()),
    'utf8-name-flagged':
        with_entry(unchanged, Entry('Plant/SharedData/caf\u00e9.txt'.encode(), b'coffee',
                                    flags=UTF8_FLAG)),
    'name-not-utf8': with_entry(unchanged, Entry(b'Plant/SharedData/caf\xe9.txt', b'coffee')),
    'deflated-with-data-descriptor':
        with_entry(setting(b'Plant/SitesInfo.xml', descriptor=True, flags=DESCRIPTOR_FLAG)),
    'data-descriptor-with-size-in-header':
        with_entry(setting(b'Plant/SitesInfo.xml', descriptor=True, flags=DESCRIPTOR_FLAG,
                           local_keeps_size=True)),
    'zip64-end-records':
        archive(package(), end=lambda count, size, offset: zip64_end(count, size, offset)),
    'made-on-windows': with_entry(made_on_windows),
}


def large_documents(count, mebibytes):
    """A package of `count` sites, each with a deflated Vantora.xml of `mebibytes` MiB: a few
    bytes of archive per MiB that a reader holding every document would keep at once."""
    head, foot = b'<?xml version="1.0"?>\n<Vantora>', b'</Vantora>\n'
    document = head + b' ' * ((mebibytes << 20) - len(head) - len(foot)) + foot
    entries = [Entry(b'Plant/'), Entry(b'Plant/SWLocation.xml', b'<Registration/>')]
    for site in range(1, count + 1):
        folder = b'Plant/Unit%02d/' % site
        guid = b'c8b16801-3a61-49cc-8c08-%012d' % site
        entries += [Entry(folder + b'CubeMapMeta.xml',
                          b'<Qarn:CubeMapMeta><Qarn:Uid>' + guid + b'</Qarn:Uid></Qarn:CubeMapMeta>'),
                    Entry(folder + b'Vantora.xml', document)]
    packed = entries[-1].packed()
    for entry in entries:
        if entry.data is document:
            entry.packed = lambda: packed  # deflated once, the same bytes in every entry
    return archive(entries)


def write(folder, archives):
    path = os.path.join(HERE, folder)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    for name, data in archives.items():
        for target in (path, CORPUS):
            with open(os.path.join(target, name + '.zpk'), 'wb') as out:
                out.write(data)


if __name__ == '__main__':
    if sys.argv[1:2] == ['--large-documents']:
        with open(sys.argv[2], 'wb') as out:
            out.write(large_documents(int(sys.argv[3]), int(sys.argv[4])))
        sys.exit(0)
    os.makedirs(CORPUS, exist_ok=True)
    with open(os.path.join(CORPUS, 'large-documents.zpk'), 'wb') as out:
        out.write(large_documents(4, 1))
    write('damaged', DAMAGED)
    write('sound', SOUND)
