#!/usr/bin/env bash
# Checks that the project's C++ sources are laid out as its .clang-format says: lists the files
# that are not and fails. With --fix, formats those files in place instead.
#
#   scripts/format-check.sh [--fix]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

fix=0
if [ "${1:-}" = "--fix" ]; then
    fix=1
elif [ $# -gt 0 ]; then
    echo "usage: scripts/format-check.sh [--fix]" >&2
    exit 2
fi

orvane_install_missing clang-format
cd "$ORVANE_ROOT"

# The sources the project owns: what git tracks in a checkout, the same folders otherwise.
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find source tools tests bench -name '*.cpp' -o -name '*.h' | sort)
fi

unformatted=()
for file in "${files[@]}"; do
    if ! clang-format --dry-run -Werror --style=file "$file" > /dev/null 2>&1; then
        unformatted+=("$file")
    fi
done

if [ "${#unformatted[@]}" -eq 0 ]; then
    echo "Format check: ${#files[@]} files as .clang-format lays them out" >&2
    exit 0
fi

if [ "$fix" -eq 1 ]; then
    clang-format -i --style=file "${unformatted[@]}"
    echo "Format check: formatted ${#unformatted[@]} file(s)" >&2
    exit 0
fi

echo "Format check: ${#unformatted[@]} file(s) differ from .clang-format (scripts/format-check.sh --fix formats them):" >&2
printf '  %s\n' "${unformatted[@]}" >&2
exit 1
