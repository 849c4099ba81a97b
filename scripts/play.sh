#!/usr/bin/env bash
# Sets up (packages), builds, and starts the game in its game folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja
# Only the game, its folder and the replay tool: the tests and benchmarks
# are for scripts/test.sh.
cmake --build build --target play
cd build/game-folder 2>/dev/null || cd build
exec ./quorl6
