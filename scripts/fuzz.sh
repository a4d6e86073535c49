#!/usr/bin/env bash
# Fuzzes the targets in fuzz/ for a fixed time under AddressSanitizer and UBSan,
# then reports each target's executions per second, coverage and findings.
#   scripts/fuzz.sh [target|all] [seconds per target]     (default: all, 600)
# Builds in ./build-asan and uses AFL++ (installed here when missing: Debian's
# afl++), or where it cannot be had our own coverage-guided mutation driver.
# CORVANE_JOBS targets run at once (default: every core). A finding is an input
# that crashed, hung past 1 s, tripped a sanitizer or grew past 512 MB; once its
# fault is fixed, keep it in fuzz/regressions/<target>/ so every test run replays it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
which=${1:-all}
seconds=${2:-600}
jobs=${CORVANE_JOBS:-$(nproc)}

mapfile -t all_targets < <(sed -n 's/^corvane_fuzz_target(\([a-z0-9-]*\) .*/\1/p' fuzz/CMakeLists.txt)
# The coordination server is a node script with a node harness of its own.
all_targets+=(coordination-rpc)
if [ "$which" = all ]; then
  targets=("${all_targets[@]}")
elif printf '%s\n' "${all_targets[@]}" | grep -qx -- "$which"; then
  targets=("$which")
else
  echo "Unknown target '$which'; targets: ${all_targets[*]}" >&2
  exit 2
fi

engine=afl
if ! command -v afl-fuzz >/dev/null; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "Installing AFL++"
  { "${sudo_cmd[@]}" apt-get update -q &&
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends afl++; } ||
    { echo "AFL++ is not available: using our own mutation driver"; engine=driver; }
fi

build=build-asan
suffix= with_afl=OFF
[ "$engine" = afl ] && suffix=-afl with_afl=ON
cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON \
  -DCORVANE_FUZZ_WITH_AFL=$with_afl >/dev/null
built=()
for name in "${targets[@]}"; do [ "$name" = coordination-rpc ] || built+=("fuzz-$name$suffix"); done
[ ${#built[@]} -eq 0 ] || cmake --build $build --parallel "$jobs" --target "${built[@]}"

out="$root/$build/findings"
# A small quarantine keeps the sanitizer's own memory from counting against the 512 MB.
export ASAN_OPTIONS="abort_on_error=1:symbolize=0:detect_leaks=0:hard_rss_limit_mb=512:max_allocation_size_mb=512:quarantine_size_mb=16"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false'
export AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1 AFL_QUIET=1

run_target() {
  local name=$1 exe="$root/$build/fuzz/fuzz-$1$suffix" dir="$out/$1"
  rm -rf "$dir" && mkdir -p "$dir"
  local inputs=("$root/fuzz/corpus/$name")
  [ -d "$root/fuzz/regressions/$name" ] && inputs+=("$root/fuzz/regressions/$name")
  if [ "$name" = coordination-rpc ]; then
    node "$root/fuzz/coordination-rpc.mjs" --server "$root/src/Services/Hooks/coordination-server.mjs" \
      --seconds "$seconds" --seed "$RANDOM" --findings "$dir" "${inputs[@]}" >"$dir/log" 2>&1 || true
  elif [ "$engine" = afl ]; then
    local seeds="$dir/seeds"
    mkdir -p "$seeds"
    local n=0 file
    while IFS= read -r -d '' file; do n=$((n + 1)); cp "$file" "$seeds/$n"; done < <(find "${inputs[@]}" -type f -print0)
    afl-fuzz -i "$seeds" -o "$dir" -t 1000 -m none -V "$seconds" -- "$exe" >"$dir/log" 2>&1 || true
  else
    "$exe" --seconds "$seconds" --timeout 1 --findings "$dir" "${inputs[@]}" >"$dir/log" 2>&1 || true
  fi
}

echo "Fuzzing ${#targets[@]} target(s) for $seconds s each with $engine, $jobs at a time"
running=0
for name in "${targets[@]}"; do
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait

stat() { sed -n "s/^$2 *: *//p" "$1" | head -1; }
printf '%-20s %12s %10s %10s %s\n' target executions exec/s coverage findings
status=0
for name in "${targets[@]}"; do
  dir="$out/$name"
  if [ "$engine" = afl ] && [ "$name" != coordination-rpc ]; then
    stats="$dir/default/fuzzer_stats"
    if [ ! -f "$stats" ]; then
      printf '%-20s did not start; see %s\n' "$name" "$dir/log"; status=1; continue
    fi
    found=$(find "$dir/default/crashes" "$dir/default/hangs" -type f ! -name README.txt 2>/dev/null | wc -l)
    printf '%-20s %12s %10s %10s %s\n' "$name" "$(stat "$stats" execs_done)" "$(stat "$stats" execs_per_sec)" \
      "$(stat "$stats" bitmap_cvg)" "$found"
    [ "$found" -eq 0 ] || { status=1; find "$dir/default/crashes" "$dir/default/hangs" -type f ! -name README.txt | sed 's/^/    /'; }
  else
    summary=$(grep '^fuzz: seed' "$dir/log" || true)
    if [ -n "$summary" ]; then
      runs=$(sed 's/.*, \([0-9]*\) runs in.*/\1/' <<<"$summary")
      rate=$(sed 's/.* s, \([0-9]*\) runs\/s.*/\1/' <<<"$summary")
      edges=$(sed 's/.* runs\/s, \([0-9a-z/]*\) edges.*/\1/' <<<"$summary")
      printf '%-20s %12s %10s %10s %s\n' "$name" "$runs" "$rate" "$edges edges" 0
    else
      printf '%-20s %12s %10s %10s %s\n' "$name" - - n/a "1 (see $dir/log)"
      status=1
      find "$dir" -type f -name 'crash-*' | sed 's/^/    /'
    fi
  fi
done
exit $status
