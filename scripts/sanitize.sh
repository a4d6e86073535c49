#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer into ./build-asan
# and runs the tests there, stopping at the first report.
#   scripts/sanitize.sh [core|quick] [ctest args...]
# "core": only the tests that need no widgets library, and the fuzz corpora;
# "quick": of those, the models' and the platform layer's tests and the fuzz
# corpora (what the test command runs). Both build every fuzz target.
# CORVANE_JOBS caps the parallel jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/test-env.sh"
jobs=${CORVANE_JOBS:-$(nproc)}

targets=(all)
filter=()
case "${1:-}" in
  core|quick)
    # Every fuzz target is built too, so none stops building unnoticed; only their corpora
    # of the label's tests are replayed.
    targets=("$1-tests" fuzz)
    filter=(-L "^$1\$")
    shift ;;
esac

cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON \
  -DCORVANE_FUZZ_WITH_AFL=OFF >/dev/null
cmake --build "$root/build-asan" --parallel "$jobs" --target "${targets[@]}"

# Full stacks on allocation, so the suppressions of library leaks match.
export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
echo "Sanitizer run (${targets[*]}):"
corvane_ctest "$root/build-asan" "${filter[@]}" "$@"
