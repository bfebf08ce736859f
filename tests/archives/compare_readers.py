#!/usr/bin/env python3
"""The differential test of the archive verdict: for every archive in the given folders that
`ferrolo --verify` calls sound, Python's zipfile (by the central directory) and, where it is
installed, bsdtar (by the central directory, and streaming from standard input as a reader of a
download would) list the same entries with the same bytes; under CI=true bsdtar must be there.
An archive that a reader reads differently fails the test loudly, with what each reader saw.

    tests/archives/compare_readers.py FERROLO FOLDER...

Exit status 0 when every sound archive reads alike, 1 otherwise."""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

ENVIRONMENT = dict(os.environ, LC_ALL='C.UTF-8')


def verdict(ferrolo, path):
    run = subprocess.run([ferrolo, '--verify', '--json', path], capture_output=True, env=ENVIRONMENT)
    try:
        return json.loads(run.stdout).get('outcome')
    except ValueError:
        return 'no report (exit status %d)' % run.returncode


def digest(data):
    return hashlib.sha256(data).hexdigest()


def with_folders(files, folders):
    """Every folder the names hold, as a set of names without their slash."""
    found = {name.rstrip(b'/') for name in folders}
    for name in files:
        parts = name.split(b'/')
        found.update(b'/'.join(parts[:end]) for end in range(1, len(parts)))
    return found


def read_with_zipfile(path):
    files, folders = {}, set()
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            name = info.orig_filename.encode('utf-8' if info.flag_bits & 0x800 else 'cp437')
            if info.is_dir():
                folders.add(name)
            else:
                files[name] = digest(archive.read(info))
    return files, with_folders(files, folders)


def unescaped(line):
    """A name as bsdtar -t prints it: bytes it cannot print as octal escapes."""
    return re.sub(rb'\\([0-7]{3}|\\)',
                  lambda match: b'\\' if match.group(1) == b'\\' else bytes([int(match.group(1), 8)]),
                  line)


def bsdtar(arguments, path, streaming):
    """Runs bsdtar on the archive, by its path or streaming through a pipe (from a file on
    standard input it would seek, as by its path)."""
    if not streaming:
        return subprocess.run(['bsdtar'] + arguments + ['-f', path], stdin=subprocess.DEVNULL,
                              capture_output=True, env=ENVIRONMENT)
    with open(path, 'rb') as archive:
        data = archive.read()
    return subprocess.run(['bsdtar'] + arguments + ['-f', '-'], input=data, capture_output=True,
                          env=ENVIRONMENT)


def read_with_bsdtar(path, streaming):
    listing = bsdtar(['-t'], path, streaming)
    if listing.returncode != 0:
        return 'bsdtar -t failed: ' + listing.stderr.decode(errors='replace')
    names = [unescaped(line) for line in listing.stdout.splitlines()]
    target = tempfile.mkdtemp(prefix='ferrolo-readers-')
    try:
        unpacked = bsdtar(['-x', '-C', target], path, streaming)
        if unpacked.returncode != 0:
            return 'bsdtar -x failed: ' + unpacked.stderr.decode(errors='replace')
        files, folders = {}, set()
        root = os.fsencode(target)
        for folder, subfolders, names_here in os.walk(root):
            relative = os.path.relpath(folder, root)
            prefix = b'' if relative == b'.' else relative + b'/'
            folders.update(prefix + name for name in subfolders)
            for name in names_here:
                full = os.path.join(folder, name)
                if os.path.islink(full) or not os.path.isfile(full):
                    files[prefix + name] = 'not a plain file'
                    continue
                with open(full, 'rb') as content:
                    files[prefix + name] = digest(content.read())
        listed_files = {name for name in names if not name.endswith(b'/')}
        if listed_files != set(files):
            return 'bsdtar -t lists %r, bsdtar -x made %r' % (sorted(listed_files), sorted(files))
        return files, with_folders(files, {name for name in names if name.endswith(b'/')}) | folders
    finally:
        shutil.rmtree(target, ignore_errors=True)


def compare(path, ferrolo, have_bsdtar):
    """The differences between the readers of a sound archive, as lines; none when they agree."""
    if verdict(ferrolo, path) != 'sound':
        return None
    try:
        expected = read_with_zipfile(path)
    except (zipfile.BadZipFile, OSError, ValueError) as error:
        return ['zipfile cannot read it: %s' % error]
    readers = [('bsdtar, by its directory', False), ('bsdtar, streaming', True)] if have_bsdtar else []
    differences = []
    for reader, streaming in readers:
        seen = read_with_bsdtar(path, streaming)
        if seen != expected:
            differences.append('%s reads %r\n    zipfile reads %r' % (reader, seen, expected))
    return differences


def main(arguments):
    if len(arguments) < 2:
        print(__doc__, file=sys.stderr)
        return 64
    ferrolo, folders = arguments[0], arguments[1:]
    have_bsdtar = shutil.which('bsdtar') is not None
    if not have_bsdtar:
        # CI installs every reader that the tests compare: one missing there is a fault of its
        # set-up, not a reason to compare less.
        if os.environ.get('CI') == 'true':
            print('compare_readers: bsdtar is not installed, and CI=true needs every reader',
                  file=sys.stderr)
            return 1
        print('compare_readers: bsdtar is not installed; zipfile alone is compared')
    checked, failed = 0, 0
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not os.path.isfile(path):
                continue
            differences = compare(path, ferrolo, have_bsdtar)
            if differences is None:
                continue
            checked += 1
            if differences:
                failed += 1
                print('FAILED: %s is sound for ferrolo --verify, but the readers differ:' % path)
                for line in differences:
                    print('  ' + line)
    print('compare_readers: %d sound archives read alike by every reader, %d differ'
          % (checked - failed, failed))
    return 1 if failed or checked == 0 else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
