#!/usr/bin/env bash
# Sets up, builds and runs every test; then builds the widget-free tests and the
# fuzz corpora with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)
# and runs them again there. Arguments go to ctest in both runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
source "$root/scripts/test-env.sh"

corvane_ctest "$root/build" "$@"
bash "$root/scripts/sanitize.sh" core "$@"
