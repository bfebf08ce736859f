#!/usr/bin/env bash
# Installs the Debian packages that building and testing Vantora Ferrolo need, when missing.
set -euo pipefail

# The build (Qt 6, and Qt 5.15 for the second build that the tests make; ccache keeps rebuilds
# short), the tests (a font for the offscreen window tests), the Windows check (the MinGW-w64
# cross compiler), the Debian package and its check (dpkg-shlibdeps, file for CPack, the desktop
# entry and AppStream validators, lintian), the archive readers of the tests (Python, bsdtar) and the
# benchmarks (zip, unzip and GNU time, which it compares against and measures with), and clang
# with its sanitizer and libFuzzer run-time for the checking build and the fuzz targets.
packages=(
  cmake make g++ ccache clang libclang-rt-dev
  qt6-base-dev libquazip1-qt6-dev
  qtbase5-dev libquazip1-qt5-dev
  libpugixml-dev libexpat1-dev libutfcpp-dev zlib1g-dev libdeflate-dev libssl-dev
  libgtest-dev
  fonts-dejavu-core
  g++-mingw-w64-x86-64-posix
  dpkg-dev file desktop-file-utils appstream lintian libxml2-utils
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
