#!/usr/bin/env python3
"""Puts a working copy of a message area back as its pristine copy was.

Usage: restore_area.py PRISTINE LIVE

Every file of LIVE whose size or modification time differs from its
pristine twin (the quick check rsync makes) gets the pristine bytes back in
place, the same inode kept, and the pristine modification time; files
missing from LIVE are made, files that PRISTINE lacks are removed. A run of
namemend or the floor changes a few hundred to a few thousand files of tens
of thousands, so this costs a fraction of a full copy. The benchmark still
compares whole trees byte for byte once per case.
"""

import os
import shutil
import stat
import sys


def restore(pristine, live):
    wanted = {entry.name: entry for entry in os.scandir(pristine)}
    for entry in os.scandir(live):
        if entry.name not in wanted:
            if entry.is_dir(follow_symlinks=False):
                shutil.rmtree(entry.path)
            else:
                os.unlink(entry.path)
    for name, source in wanted.items():
        target = os.path.join(live, name)
        if source.is_dir(follow_symlinks=False):
            os.makedirs(target, exist_ok=True)
            restore(source.path, target)
            continue
        have = None
        try:
            have = os.stat(target, follow_symlinks=False)
        except FileNotFoundError:
            pass
        want = source.stat(follow_symlinks=False)
        if (have is not None and stat.S_ISREG(have.st_mode) and
                have.st_size == want.st_size and
                have.st_mtime_ns == want.st_mtime_ns and
                have.st_mode == want.st_mode):
            continue
        if have is not None and not stat.S_ISREG(have.st_mode):
            os.unlink(target)
        with open(source.path, "rb") as data:
            content = data.read()
        fd = os.open(target, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            os.pwrite(fd, content, 0)
            os.ftruncate(fd, len(content))
        finally:
            os.close(fd)
        os.chmod(target, stat.S_IMODE(want.st_mode))
        os.utime(target, ns=(want.st_atime_ns, want.st_mtime_ns))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: restore_area.py PRISTINE LIVE")
    restore(sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    main()
