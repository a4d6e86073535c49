#!/usr/bin/env bash
# Sets up, builds and runs every test. Tests run offscreen inside a private
# D-Bus session with an unlocked gnome-keyring, so keychain tests use a real
# Secret Service and nothing touches the user's own session or home.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh" --check-packages

# The real agent CLI for the end-to-end tests, pinned by its own lock in
# tests/agent-cli; the application never needs it, so only the tests install it.
install_agent_cli() {
  local dir="$root/tests/agent-cli"
  if [ ! -f "$dir/node_modules/.corvane-lock" ] || ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.corvane-lock"; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$dir/node_modules/.corvane-lock"
  fi
  "$dir/node_modules/.bin/claude" --version >/dev/null
}
install_agent_cli

run_home=$(mktemp -d)
trap 'rm -rf "$run_home"' EXIT
mkdir -p "$run_home/runtime" && chmod 700 "$run_home/runtime"

cd "$root/build"
env HOME="$run_home" XDG_DATA_HOME="$run_home/.local/share" XDG_CONFIG_HOME="$run_home/.config" \
    XDG_RUNTIME_DIR="$run_home/runtime" QT_QPA_PLATFORM=offscreen \
  dbus-run-session -- sh -c '
    echo corvane-test | gnome-keyring-daemon --unlock >/dev/null 2>&1
    ctest --output-on-failure --timeout 900 -j "${CORVANE_JOBS:-$(nproc)}" "$@"' sh "$@"
