#!/usr/bin/env bash
# Installs what the build, the tests, the benchmarks and the demo need on a
# Debian 12 machine. Safe to run again: when everything is present it prints
# nothing and changes nothing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  clang-format
  # libraries
  libcurl4-openssl-dev zlib1g-dev libminizip-dev libtinyxml2-dev
  libsimpleini-dev libssl-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libkeybinder-3.0-dev libcpp-httplib-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool imagemagick
  wrk nginx-light python3 curl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
