#!/usr/bin/env bash
# The game and the front end reach the machine only through platform/. Every
# #include in game/ and frontend/ must name one of their own headers, one of
# the platform's, or one of the standard headers of plain computation below.
# Anything else fails: a library or system header, an include through a
# macro, and the standard headers that reach files, streams, clocks, threads
# or the environment (<cstdio>, <fstream>, <iostream>, <filesystem>,
# <chrono>, <ctime>, <thread>, <mutex>, <cstdlib>, ...). A new standard
# header goes on the list only if it is of the same plain kind. Of the
# platform's headers, those of its display backends, its decoders, its pass
# variants and its output files are its own, and its picture record is for the terrain
# collapse alone (see platform/picture.h).
set -euo pipefail
cd "$(dirname "$0")/.."

STANDARD="algorithm|array|bit|cfloat|climits|cmath|cstddef|cstdint|cstring|limits|numeric|source_location|span|string|string_view|type_traits|utility|vector"
ALLOWED="^[^:]+:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*(<($STANDARD)>|\"(game|frontend|platform)/[A-Za-z0-9_/]+\.h\")[[:space:]]*(//.*)?$"

if grep -rnE '^[[:space:]]*#[[:space:]]*include' game frontend | grep -vE "$ALLOWED"; then
  echo "game/ or frontend/ includes a header outside the allowed list (scripts/check_layers.sh)" >&2
  exit 1
fi

if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/(display/|decode/|pass_variant\.h|file_output\.h)' game frontend; then
  echo "game/ or frontend/ includes a header of the platform's own (scripts/check_layers.sh)" >&2
  exit 1
fi

if grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/picture\.h"' game frontend | grep -vx 'game/collapse.cpp'; then
  echo "only game/collapse.cpp of the game may include platform/picture.h (scripts/check_layers.sh)" >&2
  exit 1
fi
