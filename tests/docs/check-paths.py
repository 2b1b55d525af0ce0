#!/usr/bin/env python3
"""Every file or folder a page of docs/ names (`folder/`, `folder/file.cpp`, `folder/name.*`,
or `folder/name` for the module name.h and name.cpp) is there: the map stays true when the code moves. Usage: check-paths.py ROOT PAGE..."""
import glob
import os
import re
import sys

root, pages = sys.argv[1], sys.argv[2:]
missing = []
for page in pages:
    with open(page, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            for name in re.findall(r"`([A-Za-z0-9_.*-]+/[A-Za-z0-9_./*-]*)`", line):
                path = os.path.join(root, name)
                if not glob.glob(path) and not glob.glob(path + ".*"):
                    missing.append(f"{page}:{number}: {name}")
for line in missing:
    print("not in the source tree:", line)
sys.exit(1 if missing else 0)
