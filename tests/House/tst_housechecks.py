#!/usr/bin/env python3
"""The house checks themselves: each catches what it is there for, and fails on what it cannot check.

Each case builds a small tree in a temporary folder (no .git unless the case makes one) and runs the
real script on it.  Usage: tst_housechecks.py [IncludeCheckTest|FormatCheckTest ...]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), 'scripts')


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w', encoding='utf-8') as file:
        file.write(textwrap.dedent(text).lstrip())


def one_clear_line(test, result):
    """A check that cannot check says why on one line of its own, never with a traceback."""
    lines = result.stderr.strip().splitlines()
    test.assertEqual(len(lines), 1, result.stderr)
    test.assertNotIn('Traceback', result.stderr)


# Two folders in build order; the second holds two libraries, sv_search in a folder below the one
# that declares sv_viewcontrollers, as the map and search screens have them.
INCLUDE_FIXTURE = {
    'src/CMakeLists.txt': '''
        set(SKYVANE_SOURCE_FOLDERS
            Platform/Foundation
            ViewControllers
        )
        ''',
    'src/Platform/Foundation/CMakeLists.txt': '''
        skyvane_add_library(sv_foundation SOURCES Values.cpp Values.h LIBS Qt6::Core)
        ''',
    'src/Platform/Foundation/Values.h': '#pragma once\n',
    'src/Platform/Foundation/Values.cpp': '#include <Platform/Foundation/Values.h>\n',
    'src/ViewControllers/CMakeLists.txt': '''
        add_subdirectory(SearchView)
        # The map screen; "SearchView" holds the search: skyvane_add_library(sv_search ...) there.
        skyvane_add_library(sv_viewcontrollers
            SOURCES
                MapView/MapViewController.cpp MapView/MapViewController.h
            LIBS sv_foundation Qt6::Widgets
        )
        ''',
    'src/ViewControllers/MapView/MapViewController.h': '''
        #pragma once
        #include <QWidget>
        #include <Platform/Foundation/Values.h>
        ''',
    'src/ViewControllers/MapView/MapViewController.cpp': '#include <ViewControllers/MapView/MapViewController.h>\n',
    'src/ViewControllers/SearchView/CMakeLists.txt': '''
        file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
        skyvane_add_library(sv_search SOURCES ${_sources} LIBS sv_viewcontrollers)
        ''',
    # sv_search reaches sv_foundation through sv_viewcontrollers.
    'src/ViewControllers/SearchView/SearchBar.h': '''
        #pragma once
        #include <ViewControllers/MapView/MapViewController.h>
        #include <Platform/Foundation/Values.h>
        ''',
    'src/ViewControllers/SearchView/SearchBar.cpp': '#include <ViewControllers/SearchView/SearchBar.h>\n',
}


class IncludeCheckTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='house-includes-')
        self.addCleanup(shutil.rmtree, self.root)
        for path, text in INCLUDE_FIXTURE.items():
            write(self.root, path, text)

    def run_check(self, root=None):
        return subprocess.run([sys.executable, os.path.join(SCRIPTS, 'check-includes.py'), root or self.root],
                              capture_output=True, text=True, timeout=60)

    def append(self, path, text):
        with open(os.path.join(self.root, path), 'a', encoding='utf-8') as file:
            file.write(text)

    def replace(self, path, old, new):
        full = os.path.join(self.root, path)
        with open(full, encoding='utf-8') as file:
            text = file.read()
        self.assertIn(old, text)
        with open(full, 'w', encoding='utf-8') as file:
            file.write(text.replace(old, new))

    def test_treeThatKeepsTheRulesPasses(self):
        # Also a header no library lists, beside the files of one library: it belongs to that one.
        write(self.root, 'src/ViewControllers/MapView/MapGeometry.h', '#include <Platform/Foundation/Values.h>\n')
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, '')

    def test_includeOfALibraryTheIncluderDoesNotUseFailsNamingFileLineAndRule(self):
        rows = [
            # Within one top folder: the map screen's library reaching into the search's, below it.
            ('src/ViewControllers/MapView/MapViewController.h', '#include <ViewControllers/SearchView/SearchBar.h>\n',
             'src/ViewControllers/MapView/MapViewController.h:4: sv_viewcontrollers may not include '
             '<ViewControllers/SearchView/SearchBar.h> of sv_search: sv_viewcontrollers does not use sv_search '
             '(LIBS of src/ViewControllers/CMakeLists.txt, directly or through the libraries it uses)'),
            # Across folders: a platform library reaching up into the screens.
            ('src/Platform/Foundation/Values.cpp', '#include <ViewControllers/MapView/MapViewController.h>\n',
             'src/Platform/Foundation/Values.cpp:2: sv_foundation may not include '
             '<ViewControllers/MapView/MapViewController.h> of sv_viewcontrollers: sv_foundation does not use '
             'sv_viewcontrollers (LIBS of src/Platform/Foundation/CMakeLists.txt'),
        ]
        for path, include, expected in rows:
            with self.subTest(path=path):
                self.setUp()
                self.append(path, include)
                result = self.run_check()
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn('check-includes: ' + expected, result.stderr)

    def test_librariesThatUseEachOtherInACycleFail(self):
        self.replace('src/ViewControllers/CMakeLists.txt', 'LIBS sv_foundation', 'LIBS sv_search sv_foundation')
        result = self.run_check()
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stderr, r'use each other in a cycle: (sv_search -> sv_viewcontrollers -> sv_search|'
                                        r'sv_viewcontrollers -> sv_search -> sv_viewcontrollers)')

    def test_libraryThatUsesOneLaterInTheBuildOrderFails(self):
        self.replace('src/Platform/Foundation/CMakeLists.txt', 'LIBS Qt6::Core', 'LIBS sv_search Qt6::Core')
        result = self.run_check()
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn('src/Platform/Foundation/CMakeLists.txt: sv_foundation may not use sv_search: '
                      'ViewControllers comes after Platform/Foundation', result.stderr)

    def test_fileInNoLibraryFails(self):
        write(self.root, 'src/ViewControllers/Orphan/Orphan.h', '#pragma once\n')
        result = self.run_check()
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn('src/ViewControllers/Orphan/Orphan.h: belongs to no library', result.stderr)

    def test_quotedIncludeOfAProjectHeaderFails(self):
        self.append('src/ViewControllers/SearchView/SearchBar.cpp', '#include "SearchBar.h"\n')
        result = self.run_check()
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn('SearchBar.cpp:2: "SearchBar.h": name a header under src/ from src/, in angle brackets '
                      '(<ViewControllers/SearchView/SearchBar.h>)', result.stderr)

    def test_treeItCannotReadFailsOnOneLine(self):
        def elsewhere():
            return os.path.join(self.root, 'elsewhere')

        def no_source():
            for folder in ('Platform', 'ViewControllers'):
                shutil.rmtree(os.path.join(self.root, 'src', folder))

        def unknown_variable():
            self.replace('src/ViewControllers/SearchView/CMakeLists.txt', '${_sources}', '${SOURCES_FROM_ELSEWHERE}')

        def unclosed_call():
            self.replace('src/ViewControllers/CMakeLists.txt', 'Qt6::Widgets\n)', 'Qt6::Widgets\n')

        def binary_source():
            with open(os.path.join(self.root, 'src/Platform/Foundation/Values.cpp'), 'wb') as file:
                file.write(b'\xff\xfe#include\n')

        for damage in (elsewhere, no_source, unknown_variable, unclosed_call, binary_source):
            with self.subTest(case=damage.__name__):
                self.setUp()
                result = self.run_check(damage())
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.startswith('check-includes: cannot check the includes: '), result.stderr)
                one_clear_line(self, result)


class FormatCheckTest(unittest.TestCase):
    FORMATTED = 'int answer()\n{\n    return 42;\n}\n'
    UNFORMATTED = 'int answer() { return  42; }\n'

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='house-format-')
        self.addCleanup(shutil.rmtree, self.root)
        os.makedirs(os.path.join(self.root, 'scripts'))
        shutil.copy(os.path.join(SCRIPTS, 'check-format.sh'), os.path.join(self.root, 'scripts'))
        shutil.copy(os.path.join(SCRIPTS, '..', '.clang-format'), self.root)
        write(self.root, 'src/Answer.cpp', self.FORMATTED)
        write(self.root, 'src/Answer.h', 'int answer();\n')

    def run_check(self):
        return subprocess.run([os.path.join(self.root, 'scripts', 'check-format.sh')], cwd=self.root,
                              capture_output=True, text=True, timeout=120)

    def git(self, *arguments):
        subprocess.run(['git', '-C', self.root, *arguments], check=True, capture_output=True)

    def test_treeOutsideGitIsCheckedFileByFile(self):
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('check-format: 2 files formatted', result.stdout)
        write(self.root, 'tools/Drift.cpp', self.UNFORMATTED)
        result = self.run_check()
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn('check-format: not formatted: tools/Drift.cpp', result.stderr)

    def test_buildFoldersOutsideGitAreLeftOut(self):
        for folder in ('build/ci/gen', 'out'):
            write(self.root, f'{folder}/Generated.cpp', self.UNFORMATTED)
        write(self.root, 'out/CMakeCache.txt', '')
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('check-format: 2 files formatted', result.stdout)

    def test_gitCheckoutChecksItsTrackedFiles(self):
        self.git('init', '-q')
        self.git('add', 'src/Answer.cpp', 'src/Answer.h')
        write(self.root, 'src/Untracked.cpp', self.UNFORMATTED)
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('check-format: 2 files formatted', result.stdout)
        self.git('add', 'src/Untracked.cpp')
        result = self.run_check()
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn('check-format: not formatted: src/Untracked.cpp', result.stderr)

    def test_nothingToCheckFailsOnOneLine(self):
        rows = {
            'no C++ file outside git': lambda: shutil.rmtree(os.path.join(self.root, 'src')),
            'no tracked C++ file in a git checkout': lambda: self.git('init', '-q'),
        }
        for case, empty in rows.items():
            with self.subTest(case=case):
                self.setUp()
                empty()
                result = self.run_check()
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn('check-format: found no C++ file to check', result.stderr)
                one_clear_line(self, result)


if __name__ == '__main__':
    unittest.main(verbosity=2)
