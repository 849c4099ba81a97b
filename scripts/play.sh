#!/usr/bin/env bash
# Sets up (packages), builds, and starts the game in its game folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build
cd build/game-folder 2>/dev/null || cd build
exec ./quorl6
