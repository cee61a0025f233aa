#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ file differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
formateador=$(command -v clang-format-14 || command -v clang-format)
salida=$(git ls-files -z -- '*.h' '*.cpp' | xargs -0 "$formateador" --dry-run --Werror 2>&1) && exit 0
mal=$(grep -o '^[^:]*:[0-9]*:[0-9]*: error' <<<"$salida" | cut -d: -f1 | sort -u || true)
if [[ -z "$mal" ]]; then
  echo "$salida" >&2
  exit 1
fi
echo "clang-format cambiaría $(wc -l <<<"$mal") archivo(s); aplíquelo con clang-format -i:" >&2
sed 's/^/  /' <<<"$mal" >&2
exit 1
