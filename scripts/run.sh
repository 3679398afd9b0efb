#!/usr/bin/env bash
# Builds everything and starts the program with the default lesson.
# Usage: scripts/run.sh [lesson.mav]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

program=build/default/bin/MavonCT
if [ ! -x "$program" ]; then
    echo "Everything that exists is built; the program MavonCT itself is not built yet."
    exit 0
fi
exec "$program" "$@"
