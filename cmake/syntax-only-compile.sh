#!/usr/bin/env bash
# The compiler launcher of the fuzz build's check (SKYVANE_FUZZ_COMPILE_CHECK): the compiler only
# checks the source it is given (-fsyntax-only, with every flag and the dependency file as asked)
# and writes no code; an empty object file stands for what it would have written. moc's
# collection files are not checked: Qt's generated code, which GCC compiles in the ordinary build.
set -euo pipefail
command=()
object=
skip=false
while (($#)); do
    case $1 in
    -o)
        object=$2
        shift 2
        continue
        ;;
    -c) ;;
    *mocs_compilation.cpp) skip=true ;& # and kept as the source
    *) command+=("$1") ;;
    esac
    shift
done
if [[ -z $object ]]; then
    echo "syntax-only-compile: no object file (-o) in the command" >&2
    exit 2
fi
$skip || "${command[@]}" -fsyntax-only
: >"$object"
