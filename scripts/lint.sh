#!/usr/bin/env bash
# The lint gate: every C++ source (tests and benchmarks too) laid out as
# .clang-format says, the production sources (src/core, src/app; not their
# tests) clean under .clang-tidy, and every Python file (the end-to-end and
# package tests, the generators in resources/, scripts/ and bench/) clean
# under pyflakes. Any finding fails the gate.
#
# usage: lint.sh [FILE...]
#   Without files: every source. With files: only those; a header given is
#   checked through the production sources that include it, a .py file by
#   pyflakes.
# clang-tidy reads the build's compile_commands.json and uic's headers, so a
# build comes first (scripts/test.sh builds before it calls this); the build
# directory is build/default unless LINT_BUILD_DIR names another. It runs on
# LINT_JOBS files at once (2 by default). A source found clean is not checked
# again until it, a project header or layout, the compile command or the
# .clang-tidy changes: the notes of that are kept in the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${LINT_BUILD_DIR:-build/default}
jobs=${LINT_JOBS:-2}
failed=0

# Tracked files and new ones not yet added, never what git ignores.
list_sources() {
    git ls-files --cached --others --exclude-standard -- "$@" | while read -r file; do
        [[ -f $file ]] && printf '%s\n' "$file"
    done
}

if (($#)); then
    sources=()
    python=()
    for file in "$@"; do
        if [[ $file == *.py ]]; then python+=("$file"); else sources+=("$file"); fi
    done
else
    mapfile -t sources < <(list_sources '*.cpp' '*.h')
    mapfile -t python < <(list_sources '*.py')
fi

# --- Python: unused imports and names, undefined names -----------------------
if ((${#python[@]})) && ! pyflakes3 "${python[@]}"; then
    echo "lint: pyflakes: findings in the Python files above" >&2
    failed=1
fi

# --- layout -------------------------------------------------------------------
if ((${#sources[@]})) && ! clang-format --dry-run -Werror "${sources[@]}"; then
    echo "lint: clang-format: the files above are not laid out as .clang-format says" \
        "(clang-format -i FILE lays them out)" >&2
    failed=1
fi

# --- clang-tidy on the production sources -------------------------------------
production='^src/(core|app)/[^/]+\.cpp$'
tidy=()
for file in "${sources[@]}"; do
    file=${file#./}
    if [[ $file =~ $production ]]; then
        tidy+=("$file")
    elif [[ $file =~ ^src/(core|app)/[^/]+\.h$ ]]; then
        # A header counts where it is included.
        name=$(basename "$file")
        mapfile -t -O "${#tidy[@]}" tidy < <(list_sources 'src/core/*.cpp' 'src/app/*.cpp' |
            grep -E "$production" | xargs -r grep -l "^#include \"$name\"" || true)
    fi
done
mapfile -t tidy < <(printf '%s\n' "${tidy[@]}" | sed '/^$/d' | sort -u)

if ((${#tidy[@]})); then
    if [[ ! -f $build/compile_commands.json ]]; then
        echo "lint: no $build/compile_commands.json: configure and build first" \
            "(cmake --preset default && cmake --build --preset default)" >&2
        exit 2
    fi
    cache=$build/lint-cache
    mkdir -p "$cache"
    # What every file's result depends on besides the file itself.
    common=$({
        clang-tidy --version
        cat .clang-tidy
        list_sources 'src/core/*.h' 'src/app/*.h' 'src/app/*.ui' | sort | xargs cat
    } | sha256sum | cut -d' ' -f1)
    export build cache common

    check_one() {
        local file=$1 key
        key=$({
            echo "$common"
            cat "$file"
            python3 -c 'import json, os, sys
for entry in json.load(open(sys.argv[1])):
    if os.path.realpath(entry["file"]) == os.path.realpath(sys.argv[2]):
        print(entry["command"])' "$build/compile_commands.json" "$file"
        } | sha256sum | cut -d' ' -f1)
        [[ -f $cache/$key ]] && return 0
        if clang-tidy -p "$build" --quiet "$file" 2>/dev/null; then
            touch "$cache/$key"
        else
            echo "lint: clang-tidy: findings in $file" >&2
            return 1
        fi
    }
    export -f check_one

    if ! printf '%s\n' "${tidy[@]}" | xargs -P "$jobs" -I{} bash -c 'check_one "$1"' _ {}; then
        failed=1
    fi
fi

if ((failed)); then
    echo "lint: FAILED" >&2
    exit 1
fi
echo "lint: clean (${#sources[@]} files laid out, ${#tidy[@]} checked by clang-tidy," \
    "${#python[@]} Python files by pyflakes)"
