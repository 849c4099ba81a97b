#!/usr/bin/env bash
# The game and the front end reach the machine only through platform/. Every
# #include in game/ and frontend/ must name one of their own headers, one of
# the platform's, or one of the standard headers of plain computation below.
# Anything else fails: a library or system header, an include through a
# macro, and the standard headers that reach files, streams, clocks, threads
# or the environment (<cstdio>, <fstream>, <iostream>, <filesystem>,
# <chrono>, <ctime>, <thread>, <mutex>, <cstdlib>, ...). A new standard
# header goes on the list only if it is of the same plain kind.
set -euo pipefail
cd "$(dirname "$0")/.."

STANDARD="algorithm|array|bit|cfloat|climits|cmath|cstddef|cstdint|cstring|limits|numeric|source_location|span|string|string_view|type_traits|utility|vector"
ALLOWED="^[^:]+:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*(<($STANDARD)>|\"(game|frontend|platform)/[A-Za-z0-9_/]+\.h\")[[:space:]]*(//.*)?$"

if grep -rnE '^[[:space:]]*#[[:space:]]*include' game frontend | grep -vE "$ALLOWED"; then
  echo "game/ or frontend/ includes a header outside the allowed list (scripts/check_layers.sh)" >&2
  exit 1
fi

# How an output file is written is the platform's own business: the game
# saves through file.h only.
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/file_output\.h"' game frontend; then
  echo "game/ or frontend/ includes platform/file_output.h, which only the platform uses (scripts/check_layers.sh)" >&2
  exit 1
fi
