#!/usr/bin/env bash
# The long soak: the headless program plays into a private PulseAudio null sink for MINUTES
# (60 by default) with the stress test at max for a sixth of it, and must end with no step played
# late, no clock resynchronisation, no output underrun, at most 1 MB an hour of resident-memory
# growth, the same open descriptors as after its warm-up, and sound still reaching the sink.
# The five-minute version runs in scripts/test.sh (CTest label "soak").
# Usage: scripts/soak.sh [MINUTES] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-60}
build=${2:-$root/build/test}
"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
CORVATUNE_SOAK_MINUTES=$minutes "$build/tests/soak/soak_tests"
