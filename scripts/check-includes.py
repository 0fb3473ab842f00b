#!/usr/bin/env python3
"""Fails when an include under src/ reaches a library its own library does not use.

Every library of src/ is declared in its folder's CMakeLists.txt by
    skyvane_add_library(<name> SOURCES <files> LIBS <libraries>)
A source file belongs to the library that lists it (a header no library lists, to the library of
the files beside it), and may include the headers of its own library and of the libraries that
library uses, directly or through the libraries they use in turn. The libraries' uses must
themselves follow the build order of src/CMakeLists.txt (a folder's libraries use only those of
its own folder and the folders above it) and form no cycle.
Every include of a header under src/ names it from src/ (<LiveTraffic/TARNPlane.h>), so that the
rule can be read off each line.

Usage: scripts/check-includes.py [ROOT]   (ROOT: the checkout to check, by default this one)
Exit status: 0 all kept, 1 a rule broken, 2 the tree could not be checked.
"""
import glob
import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.cpp')


class CannotCheck(Exception):
    """What stops the check from reading the tree: it must fail, never pass unchecked."""


# --- Reading the libraries out of src/**/CMakeLists.txt -------------------------------------------

command_pattern = re.compile(r'([A-Za-z_][A-Za-z0-9_]*)\s*\(')
argument_pattern = re.compile(r'"((?:[^"\\]|\\.)*)"|([^\s()"]+)')
variable_pattern = re.compile(r'\$\{([A-Za-z0-9_]+)\}')


def strip_comments(text):
    """The CMake text without its comments (a # outside quotes to the end of its line), lines kept."""
    kept, quoted, position = [], False, 0
    while position < len(text):
        character = text[position]
        if character == '#' and not quoted:
            end = text.find('\n', position)
            position = len(text) if end < 0 else end
            continue
        if character == '\\' and quoted:
            kept.append(text[position:position + 2])
            position += 2
            continue
        if character == '"':
            quoted = not quoted
        kept.append(character)
        position += 1
    return ''.join(kept)


def commands_of(text, list_file):
    """Each top-level command of a CMakeLists as (name, arguments, line)."""
    text = strip_comments(text)
    position = 0
    while True:
        match = command_pattern.search(text, position)
        if not match:
            return
        depth, end = 1, match.end()
        while depth and end < len(text):
            depth += {'(': 1, ')': -1}.get(text[end], 0)
            end += 1
        if depth:
            raise CannotCheck(f'{list_file}: the parenthesis of {match.group(1)}() is never closed')
        body = text[match.end():end - 1]
        arguments = [item.group(1) if item.group(1) is not None else item.group(2)
                     for item in argument_pattern.finditer(body)]
        yield match.group(1).lower(), arguments, text.count('\n', 0, match.start()) + 1
        position = end


def expand(argument, variables, list_file, line):
    def value(match):
        name = match.group(1)
        if name not in variables:
            raise CannotCheck(f'{list_file}:{line}: ${{{name}}} is not a variable this check can read')
        return ';'.join(variables[name])

    return [item for item in variable_pattern.sub(value, argument).split(';') if item]


def read_libraries(root, list_file):
    """The libraries one CMakeLists.txt (named from root) declares: {name: (sources, uses)}, the
    sources named from root."""
    folder = os.path.join(root, os.path.dirname(list_file))
    variables = {'CMAKE_CURRENT_SOURCE_DIR': [folder], 'CMAKE_CURRENT_LIST_DIR': [folder],
                 'CMAKE_SOURCE_DIR': [root], 'PROJECT_SOURCE_DIR': [root]}
    with open(os.path.join(root, list_file), encoding='utf-8') as source:
        text = source.read()
    libraries = {}
    for name, arguments, line in commands_of(text, list_file):
        if name == 'set' and arguments:
            variables[arguments[0]] = [item for argument in arguments[1:]
                                       for item in expand(argument, variables, list_file, line)]
        elif name == 'file' and arguments[:1] == ['GLOB']:
            patterns = [os.path.join(folder, item) for argument in arguments[2:] if argument != 'CONFIGURE_DEPENDS'
                        for item in expand(argument, variables, list_file, line)]
            variables[arguments[1]] = sorted(path for pattern in patterns for path in glob.glob(pattern))
        elif name == 'skyvane_add_library':
            if not arguments:
                raise CannotCheck(f'{list_file}:{line}: skyvane_add_library() names no library')
            section, sources, uses = None, [], []
            for argument in arguments[1:]:
                if argument in ('SOURCES', 'LIBS'):
                    section = argument
                    continue
                items = expand(argument, variables, list_file, line)
                if section == 'SOURCES':
                    sources += [os.path.normpath(os.path.join(folder, item)) for item in items]
                elif section == 'LIBS':
                    uses += items
                else:
                    raise CannotCheck(f'{list_file}:{line}: skyvane_add_library({arguments[0]}): "{argument}" '
                                      f'comes before SOURCES or LIBS')
            libraries[arguments[0]] = ([os.path.relpath(path, root) for path in sources], uses)
    return libraries


def closure(library, uses):
    """Every library that `library` uses, directly or through others."""
    seen, pending = set(), list(uses[library])
    while pending:
        other = pending.pop()
        if other not in seen:
            seen.add(other)
            pending += uses[other]
    return seen


def find_cycle(uses):
    """One cycle among the libraries' uses, as a list of names ending where it began, or None."""
    state = {}

    def visit(library, path):
        state[library] = 'open'
        for other in uses[library]:
            if state.get(other) == 'open':
                return path[path.index(other):] + [other]
            if other not in state:
                found = visit(other, path + [other])
                if found:
                    return found
        state[library] = 'done'
        return None

    for library in sorted(uses):
        if library not in state:
            found = visit(library, [library])
            if found:
                return found
    return None


# --- The check ------------------------------------------------------------------------------------

include_pattern = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def check(root):
    """The broken rules of the tree at root, one line each."""
    src = os.path.join(root, 'src')
    top_list = os.path.join(src, 'CMakeLists.txt')
    if not os.path.isfile(top_list):
        raise CannotCheck(f'{top_list} does not exist: {root} is not a Skyvane checkout')
    with open(top_list, encoding='utf-8') as source:
        declared = re.search(r'set\(SKYVANE_SOURCE_FOLDERS\s+(.*?)\)', strip_comments(source.read()), re.S)
    if not declared:
        raise CannotCheck('src/CMakeLists.txt declares no SKYVANE_SOURCE_FOLDERS')
    order = declared.group(1).split()
    rank = {folder: i for i, folder in enumerate(order)}

    def folder_of(path_under_src):
        """The declared folder a path under src/ belongs to (the longest that contains it)."""
        holders = [folder for folder in order if path_under_src.startswith(folder + '/')]
        return max(holders, key=len) if holders else None

    # Walking src/ rather than asking git: the check runs the same on a tarball or a copied tree,
    # and a new file nobody has added to git yet is checked too.
    sources, list_files = [], []
    for folder, subfolders, files in os.walk(src):
        subfolders.sort()
        for name in sorted(files):
            path = os.path.relpath(os.path.join(folder, name), root)
            if name == 'CMakeLists.txt':
                list_files.append(path)
            elif name.endswith(SOURCE_SUFFIXES):
                sources.append(path)
    if not sources:
        raise CannotCheck(f'found no source file under {src}')

    libraries, declared_in = {}, {}
    for list_file in list_files:
        for library, entry in read_libraries(root, list_file).items():
            if library in libraries:
                raise CannotCheck(f'{list_file}: {library} is declared twice (also in {declared_in[library]})')
            libraries[library], declared_in[library] = entry, list_file
    if not libraries:
        raise CannotCheck('no skyvane_add_library() under src/: the libraries cannot be read')

    faults = []
    library_of = {}
    for library, (files, _) in sorted(libraries.items()):
        for path in files:
            if path in library_of and library_of[path] != library:
                faults.append(f'{path}: belongs to two libraries, {library_of[path]} and {library}')
            library_of[path] = library
    # A header no library lists (CMake needs only the sources that compile) belongs to the library
    # of the files beside it, when they all belong to one.
    beside_libraries = {}
    for path, library in library_of.items():
        beside_libraries.setdefault(os.path.dirname(path), set()).add(library)
    for path in sources:
        candidates = beside_libraries.get(os.path.dirname(path), set())
        if path not in library_of and len(candidates) == 1:
            library_of[path] = next(iter(candidates))
    # Only the project's own libraries count; Qt's and the system's are outside the rule.
    uses = {library: sorted({other for other in entry[1] if other in libraries and other != library})
            for library, entry in libraries.items()}
    home = {library: folder_of(os.path.relpath(list_file, 'src')) for library, list_file in declared_in.items()}
    for library in sorted(libraries):
        if home[library] is None:
            faults.append(f'{declared_in[library]}: {library} lies in no folder that src/CMakeLists.txt declares')
            continue
        for other in uses[library]:
            if home[other] is not None and rank[home[other]] > rank[home[library]]:
                faults.append(f'{declared_in[library]}: {library} may not use {other}: {home[other]} comes after '
                              f'{home[library]} in the build order of src/CMakeLists.txt')
    cycle = find_cycle(uses)
    if cycle:
        faults.append(f'{declared_in[cycle[0]]}: the libraries use each other in a cycle: {" -> ".join(cycle)}')
    reachable = {library: closure(library, uses) | {library} for library in libraries}

    for path in sources:
        own = library_of.get(path)
        if own is None:
            faults.append(f'{path}: belongs to no library (no skyvane_add_library() under src/ lists it, and '
                          f'the files beside it do not belong to one library)')
            continue
        with open(os.path.join(root, path), encoding='utf-8') as source:
            lines = list(source)
        for number, line in enumerate(lines, 1):
            match = include_pattern.match(line)
            if not match:
                continue
            bracket, name = match.groups()
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            under_src = os.path.normpath(os.path.join('src', name))
            if bracket == '"' and (os.path.isfile(os.path.join(root, beside)) or
                                   os.path.isfile(os.path.join(root, under_src))):
                suggestion = os.path.relpath(beside, 'src') if os.path.isfile(os.path.join(root, beside)) else name
                faults.append(f'{path}:{number}: "{name}": name a header under src/ from src/, '
                              f'in angle brackets (<{suggestion}>)')
                continue
            if not os.path.isfile(os.path.join(root, under_src)):
                continue  # a system, Qt or generated header
            theirs = library_of.get(under_src)
            if theirs is None or theirs in reachable[own]:
                continue  # a header in no library is reported where it lies
            faults.append(f'{path}:{number}: {own} may not include <{name}> of {theirs}: {own} does not use '
                          f'{theirs} (LIBS of {declared_in[own]}, directly or through the libraries it uses)')
    return faults


def main():
    if len(sys.argv) > 2 or sys.argv[1:2] in (['-h'], ['--help']):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    root = os.path.abspath(sys.argv[1]) if len(sys.argv) == 2 else default_root
    try:
        faults = check(root)
    except (CannotCheck, OSError, UnicodeDecodeError) as error:
        print(f'check-includes: cannot check the includes: {error}', file=sys.stderr)
        return 2
    for fault in faults:
        print('check-includes: ' + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
