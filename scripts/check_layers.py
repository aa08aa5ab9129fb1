#!/usr/bin/env python3
"""Checks the include rules of docs/ARCHITECTURE.md.

The page's ```layers block names, for each folder, the folders its files may
include besides their own; a line naming a file states an exception. A
file belongs to the deepest folder of the block that holds it; an include
of a project header belongs to the deepest folder that holds the header.
Prints every include that breaks a rule and exits with 1 if there is one.
"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
page = open(os.path.join(root, 'docs', 'ARCHITECTURE.md'), encoding='utf-8').read()
block = re.search(r'```layers\n(.*?)```', page, re.S)
if not block:
    sys.exit('docs/ARCHITECTURE.md has no layers block')

allowed = {}
for line in block.group(1).splitlines():
    line = line.split('#', 1)[0].strip()
    if not line:
        continue
    key, _, rest = line.partition(':')
    allowed[key.strip()] = set(rest.split())

folders = sorted((k for k in allowed if not os.path.splitext(k)[1]), key=len, reverse=True)


def folder_of(path):
    for folder in folders:
        if path.startswith(folder + '/'):
            return folder
    return None


include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
faults = []
for folder in folders:
    for directory, _, names in os.walk(os.path.join(root, folder)):
        for name in names:
            if not name.endswith(('.h', '.cpp', '.hpp')):
                continue
            path = os.path.relpath(os.path.join(directory, name), root).replace(os.sep, '/')
            own = folder_of(path)
            if own != folder:
                continue  # a deeper folder of the block checks it
            ok = allowed[own] | allowed.get(path, set()) | {own}
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
                for number, text in enumerate(source, 1):
                    match = include.match(text)
                    if not match:
                        continue
                    target = folder_of(match.group(1))
                    if target is not None and target not in ok:
                        faults.append(f'{path}:{number}: includes {match.group(1)} ({own} may not use {target})')

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
