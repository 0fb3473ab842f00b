#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what .clang-format makes of it.
# Usage: scripts/check-format.sh         (check)
#        scripts/check-format.sh --fix   (format the files in place)
# In a git checkout the files are the tracked ones; elsewhere (a source archive, a copied tree) every
# .cpp and .h outside build folders. Finding no file to check is a failure, never a pass.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
cd "$root"
fail() {
    echo "check-format: $*" >&2
    exit 1
}
formatter=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$formatter" ] || fail "clang-format-14 is not installed (scripts/setup.sh installs it)"

if [ "$(git rev-parse --show-toplevel 2>/dev/null || true)" = "$root" ]; then
    listing=$(git ls-files -z -- '*.cpp' '*.h' | tr '\0' '\n') || fail "git cannot list the files of $root"
else
    # Build folders (the top build/ and any folder CMake configured) hold generated and copied
    # sources, and node_modules other projects' files.
    listing=$(find . \( -name .git -o -name node_modules -o -path ./build -o -path ./.cache \
        -o \( -type d -exec test -f '{}/CMakeCache.txt' \; \) \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print |
        sed 's|^\./||' | sort) || fail "cannot list the files under $root"
fi
[ -n "$listing" ] || fail "found no C++ file to check under $root"
mapfile -t files <<<"$listing"

if [ "${1:-}" = "--fix" ]; then
    "$formatter" -i "${files[@]}"
    exit 0
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! "$formatter" --dry-run --Werror "${files[@]}" 2>"$report"; then
    unformatted=$(grep -E '^[^ ].*: (error|warning): code should be clang-formatted' "$report" | cut -d: -f1 | sort -u || true)
    # Anything else the formatter reports (a file it cannot read, a broken .clang-format) is a
    # failure of its own, not a file to reformat.
    [ -n "$unformatted" ] || fail "$formatter failed: $(grep -m1 . "$report" || echo "exit status only")"
    sed 's/^/check-format: not formatted: /' <<<"$unformatted" >&2
    echo "check-format: run scripts/check-format.sh --fix" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted as .clang-format says"
