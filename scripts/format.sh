#!/usr/bin/env bash
# Formats every C++ source of the repository in place with clang-format-15 and .clang-format.
#   scripts/format.sh           formats the files
#   scripts/format.sh --check   changes nothing; lists the files that would change and exits 1
#                               when there are any
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1:-}" in
  "") ;;
  --check) check=true ;;
  *)
    echo "Usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac

# One version for everyone: another clang-format formats some constructs differently.
formatter=clang-format-15
if ! command -v "$formatter" >/dev/null; then
  echo "format.sh: $formatter is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi

# The tracked sources only: build folders are not tracked, and the repository holds no
# third-party code.
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc' | grep -zv '^build')
if ((${#files[@]} == 0)); then
  exit 0
fi
jobs=$(nproc)

if ! $check; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$jobs" "$formatter" -i --style=file
  exit 0
fi

# Each file compared with its formatted text; the names of those that differ are printed.
# shellcheck disable=SC2016 # the inner script expands its own arguments
differing=$(printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$jobs" sh -c '
  for file; do
    "$0" --style=file "$file" | cmp -s - "$file" || printf "%s\n" "$file"
  done' "$formatter" | sort)
if [[ -n "$differing" ]]; then
  echo "$differing"
  echo "format.sh: $(wc -l <<<"$differing") files are not formatted; scripts/format.sh formats them" >&2
  exit 1
fi
