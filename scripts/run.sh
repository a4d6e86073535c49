#!/usr/bin/env bash
# Sets up, builds and starts Corvane Lite.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
exec "$root/build/src/corvane-lite" "$@"
