#!/usr/bin/env bash
# Sets up, builds and runs every test; then builds the models' and the platform
# layer's tests and the fuzz corpora with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan) and runs them again there. Arguments go
# to ctest in both runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh" --check-packages
source "$root/scripts/test-env.sh"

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

# The MCP client library the coordination server's tests speak through, pinned in tests/mcp-client.
install_mcp_client() {
  local dir="$root/tests/mcp-client"
  if [ ! -f "$dir/node_modules/.corvane-lock" ] || ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.corvane-lock"; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$dir/node_modules/.corvane-lock"
  fi
}
install_mcp_client

corvane_ctest "$root/build" "$@"
bash "$root/scripts/sanitize.sh" quick "$@"
