#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with. Idempotent.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build g++ clang clang-format clang-tidy libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libjpeg62-turbo-dev fonts-dejavu-core
  libmicrohttpd-dev libsqlite3-dev sqlite3 libpq-dev postgresql
  qt6-base-dev qt6-translations-l10n libgl-dev xvfb xauth
  libhowardhinnant-date-dev tzdata
  libcli11-dev libyaml-cpp-dev nlohmann-json3-dev libproj-dev proj-data libtbb-dev libhwy-dev
  libopenmpi-dev openmpi-bin
  locales libssl-dev chromium poppler-utils
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests compare a Spanish machine with a neutral one: the locale must exist.
if ! locale -a 2>/dev/null | grep -qi '^es_ES\.utf-\?8$'; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo sed -i 's/^# *\(es_ES.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $sudo locale-gen >/dev/null
fi

# The restriction reports embed a pinned chart library from the npm registry; its files stay out of
# the repository (ui/informe/js/node_modules) and the build finds them there.
if ! command -v npm >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends npm
fi
js="$(dirname "$0")/../ui/informe/js"
if ! cmp -s "$js/package-lock.json" "$js/node_modules/.instalado.json" 2>/dev/null; then
  npm ci --prefix "$js" --ignore-scripts --no-audit --no-fund --loglevel=error
  cp "$js/package-lock.json" "$js/node_modules/.instalado.json"
fi
