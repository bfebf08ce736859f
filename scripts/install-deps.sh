#!/usr/bin/env bash
# Installs the Debian packages that building and testing Vantora Ferrolo need, when missing.
set -euo pipefail

# The build, the tests (a font for the offscreen window tests; Python, unzip and bsdtar read
# the archives back) and the benchmarks (zip, unzip and GNU time, which it compares against
# and measures with).
packages=(
  cmake make g++
  qtbase5-dev
  libpugixml-dev libquazip1-qt5-dev libutfcpp-dev zlib1g-dev
  libgtest-dev
  fonts-dejavu-core
  zip unzip time python3 libarchive-tools
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
