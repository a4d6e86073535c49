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
# npm skips an optional dependency it failed to fetch without failing, and the CLI's
# native binary is one; so the install counts only once the CLI answers, and is
# retried a few times before the run gives up.
install_agent_cli() {
  local dir="$root/tests/agent-cli"
  if [ -f "$dir/node_modules/.corvane-lock" ] && cmp -s "$dir/package-lock.json" "$dir/node_modules/.corvane-lock" \
    && "$dir/node_modules/.bin/claude" --version >/dev/null 2>&1; then
    return 0
  fi
  local attempt
  for attempt in 1 2 3; do
    rm -rf "$dir/node_modules"
    if (cd "$dir" && npm ci --no-audit --no-fund --loglevel=warn) \
      && "$dir/node_modules/.bin/claude" --version >/dev/null; then
      cp "$dir/package-lock.json" "$dir/node_modules/.corvane-lock"
      return 0
    fi
    echo "The agent CLI did not install completely (attempt $attempt of 3)." >&2
    sleep $((attempt * 5))
  done
  echo "The agent CLI could not be installed; the end-to-end tests need it." >&2
  return 1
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
