#!/usr/bin/env bash
# Sets up (packages), builds, and runs every test. Screens are drawn on a
# virtual X display when no display is set.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash -c 'cd build && ctest --output-on-failure -j "$(nproc)"'
fi
cd build && ctest --output-on-failure -j "$(nproc)"
