#!/usr/bin/env bash
# Installs the Debian packages Kelvanor needs to build, test and run
# (and, with the argument "fuzz", to build and run the fuzz targets).
# Idempotent and non-interactive: installs only what is missing; says what is missing when it cannot.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config python3 locales
  libgtest-dev libgmock-dev libbenchmark-dev libfann-dev dataset-fashion-mnist
  libssl-dev zlib1g-dev libpng-dev libjpeg-dev libtiff-dev libopenjp2-7-dev libmng-dev
  libeigen3-dev libeigen3-doc libkissfft-dev
  angelscript-doc
  qt6-base-dev qt6-charts-dev qt6-serialport-dev libqt6opengl6-dev libqscintilla2-qt6-dev
  libqt6svg6 libqt6dbus6 dbus-daemon libxcb-xkb-dev xvfb x11-xkb-utils
  qt6-svg-dev libwmf-dev libexpat1-dev libemf2svg-dev
  desktop-file-utils shared-mime-info xdg-utils
  xvfb openbox libxcb1-dev
)

# `setup.sh fuzz` (used by `make fuzz` only): also clang and its libFuzzer
# and sanitizer runtimes.
if [ "${1:-}" = fuzz ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these packages are missing and installing them needs root:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  echo "run: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! apt-get update -qq || ! apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
  echo "setup: could not install: ${missing[*]}" >&2
  exit 1
fi
