#!/usr/bin/env bash
# Installs what is missing and builds everything into build/ (with Qt 6 when it is there, else
# with Qt 5.15).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
