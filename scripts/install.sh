#!/usr/bin/env bash
# Installs what the build and the tests need and is not there yet:
# Debian packages through apt-get, Python packages into .venv.
# Quick when everything is already in place.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  build-essential pkg-config ccache
  libpcre2-dev libsodium-dev nettle-dev libzstd-dev liblz4-dev zlib1g-dev
  libgtest-dev googletest unicode-data
)

# `install.sh --fuzz` adds AFL++ for make fuzz.
if [[ " $* " == *" --fuzz "* ]]; then DEBIAN_PACKAGES+=(afl++); fi
# `install.sh --bench` adds the native peers of make bench (RE2, and
# Hyperscan where Debian builds it); the build and the tests never need them.
if [[ " $* " == *" --bench "* ]]; then
  DEBIAN_PACKAGES+=(libre2-dev)
  if [ "$(dpkg --print-architecture)" = amd64 ]; then DEBIAN_PACKAGES+=(libhyperscan-dev); fi
fi

missing=()
for pkg in "${DEBIAN_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if ((${#missing[@]})); then
  echo "install: Debian packages: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

PYTHON=${PYTHON:-python3}
if [ ! -x .venv/bin/python ]; then
  echo "install: creating .venv"
  "$PYTHON" -m venv .venv
fi
stamp=.venv/.requirements-stamp
if [ ! -f "$stamp" ] || [ requirements-dev.txt -nt "$stamp" ]; then
  echo "install: Python packages"
  # pip itself is pinned like the packages, so a new release cannot change
  # how a fresh .venv resolves them.
  .venv/bin/python -m pip install -q pip==26.3
  .venv/bin/python -m pip install -q -r requirements-dev.txt
  touch "$stamp"
fi
