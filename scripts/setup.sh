#!/usr/bin/env bash
# Installs what is missing (Debian 12 packages, npm packages), configures and builds.
#   setup.sh [--build-dir DIR] [--build-type TYPE] [--target T]... [--packages LIST]... [--check-packages]
#            [-- cmake options]
# --packages adds a further list of Debian packages (one a line, like scripts/debian-packages.txt).
# Defaults: ./build, RelWithDebInfo, every target. --check-packages fails the set-up when the
# configure used a Debian package that scripts/debian-packages.txt does not list.
# CORVANE_JOBS caps the build's parallel jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build_dir=build
build_type=${CORVANE_BUILD_TYPE:-RelWithDebInfo}
targets=()
check_packages=0
package_lists=(scripts/debian-packages.txt)
cmake_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --build-type) build_type=$2; shift 2 ;;
    --target) targets+=(--target "$2"); shift 2 ;;
    --packages) package_lists+=("$2"); shift 2 ;;
    --check-packages) check_packages=1; shift ;;
    --) shift; cmake_args=("$@"); break ;;
    *) echo "setup.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
while read -r pkg; do
  [ -z "$pkg" ] && continue
  case "$pkg" in \#*) continue ;; esac
  # node and npm may come from elsewhere on a developer machine
  if { [ "$pkg" = nodejs ] && command -v node >/dev/null; } || { [ "$pkg" = npm ] && command -v npm >/dev/null; }; then
    continue
  fi
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < <(cat "${package_lists[@]}")

if [ ${#missing[@]} -gt 0 ]; then
  if [ ${#sudo_cmd[@]} -gt 0 ] && ! command -v sudo >/dev/null; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ...), or install sudo, then run this again." >&2
    exit 1
  fi
  echo "Installing Debian packages: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages are pinned by package-lock.json; reinstall only when the lock changed.
if [ ! -f node_modules/.package-lock.json ] || ! cmp -s package-lock.json node_modules/.corvane-lock; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.corvane-lock
fi

# File-API queries: the configure lists every CMake file it read and what each target links,
# for the package check.
mkdir -p "$build_dir/.cmake/api/v1/query"
touch "$build_dir/.cmake/api/v1/query/cmakeFiles-v1" "$build_dir/.cmake/api/v1/query/codemodel-v2"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${cmake_args[@]}" >/dev/null
if [ "$check_packages" = 1 ]; then
  node scripts/check-packages.mjs "$build_dir"
fi
cmake --build "$build_dir" "${targets[@]}" --parallel "${CORVANE_JOBS:-$(nproc)}"
