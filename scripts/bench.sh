#!/usr/bin/env bash
# Builds and runs the benchmarks in their own Release folder (./build-bench), so the test
# tree in ./build is never rebuilt for them; each prints its own figures. CORVANE_JOBS caps
# the build's jobs. The terminals the benchmarks compare against come from Debian's packages
# too (scripts/bench-packages.txt), installed here when missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh" --build-dir build-bench --build-type Release --packages scripts/bench-packages.txt --target bench -- -DBUILD_TESTING=OFF
