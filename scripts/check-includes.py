#!/usr/bin/env python3
"""Fails when an include under src/ goes against the build order that src/CMakeLists.txt declares.

The folders in SKYVANE_SOURCE_FOLDERS are listed in build order: a folder may include the headers
of the ones above it (and its own), never of the ones below it. Every include of a header under
src/ names it from src/ (<LiveTraffic/TARNPlane.h>), so that the rule can be read off each line.
"""
import os
import re
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.chdir(root)

declared = re.search(r'set\(SKYVANE_SOURCE_FOLDERS\s+(.*?)\)', open('src/CMakeLists.txt').read(), re.S)
if not declared:
    sys.exit('check-includes: src/CMakeLists.txt declares no SKYVANE_SOURCE_FOLDERS')
order = declared.group(1).split()
rank = {folder: i for i, folder in enumerate(order)}


def folder_of(path_under_src):
    """The declared folder a path under src/ belongs to (the longest that contains it)."""
    best = None
    for folder in order:
        if path_under_src.startswith(folder + '/') and (best is None or len(folder) > len(best)):
            best = folder
    return best


include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
tracked = subprocess.check_output(['git', 'ls-files', '-z', 'src'], text=True).split('\0')
faults = []
for path in tracked:
    if not path.endswith(('.h', '.cpp')):
        continue
    own = folder_of(path[len('src/'):])
    if own is None:
        faults.append(f'{path}: lies in no folder that src/CMakeLists.txt declares')
        continue
    with open(path, encoding='utf-8') as source:
        for number, line in enumerate(source, 1):
            match = include.match(line)
            if not match:
                continue
            bracket, name = match.groups()
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if bracket == '"' and (os.path.isfile(beside) or os.path.isfile(os.path.join('src', name))):
                suggestion = os.path.relpath(beside, 'src') if os.path.isfile(beside) else name
                faults.append(f'{path}:{number}: "{name}": name a header under src/ from src/, '
                              f'in angle brackets (<{suggestion}>)')
                continue
            if not os.path.isfile(os.path.join('src', name)):
                continue  # a system, Qt or generated header
            theirs = folder_of(name)
            if theirs is not None and rank[theirs] > rank[own]:
                faults.append(f'{path}:{number}: {own} may not include <{name}>: {theirs} comes after it '
                              f'in the build order of src/CMakeLists.txt (a folder uses only the ones above it)')

for fault in faults:
    print('check-includes: ' + fault, file=sys.stderr)
sys.exit(1 if faults else 0)
