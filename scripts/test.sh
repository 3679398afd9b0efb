#!/usr/bin/env bash
# Builds and runs every test. Usage: scripts/test.sh [preset] [ctest arguments...]
# preset: default (the default), debug, asan or tsan.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:-default}
shift || true

bash scripts/install-deps.sh

cmake --preset "$preset" -DMAVON_WERROR=ON >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
# Tests never touch real MIDI devices unless they start their own server.
export MAVON_MIDI_BACKEND=${MAVON_MIDI_BACKEND:-loopback}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

ctest --preset "$preset" -j "$(nproc)" "$@"
