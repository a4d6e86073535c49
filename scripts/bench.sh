#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its own figures. CORVANE_JOBS caps the build's jobs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CORVANE_BUILD_TYPE=Release bash "$root/scripts/setup.sh"
cmake --build "$root/build" --target bench --parallel "${CORVANE_JOBS:-$(nproc)}"
