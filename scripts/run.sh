#!/usr/bin/env bash
# Sets up, builds and starts Corvane Lite (the application only: no tests, no benchmarks).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Corvane Lite needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
  echo "Start it from a desktop session (or set QT_QPA_PLATFORM, e.g. QT_QPA_PLATFORM=offscreen)." >&2
  exit 1
fi
bash "$root/scripts/setup.sh" --target corvane-lite
exec "$root/build/src/corvane-lite" "$@"
