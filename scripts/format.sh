#!/usr/bin/env bash
# Formats every tracked C and C++ source with Debian's clang-format-14 and the
# root .clang-format. With --check, changes nothing and fails when a file
# would change.
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "format.sh: $CLANG_FORMAT not found (bash scripts/install_deps.sh installs it)" >&2
  # 77 tells CTest the style test was skipped.
  [ "${1:-}" = "--check" ] && exit 77
  exit 1
fi
mapfile -t files < <(git ls-files '*.h' '*.cc' '*.c' '*.cpp' '*.mm')
if [ "${1:-}" = "--check" ]; then
  exec "$CLANG_FORMAT" --dry-run -Werror "${files[@]}"
fi
"$CLANG_FORMAT" -i "${files[@]}"
