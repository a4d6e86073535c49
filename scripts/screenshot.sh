#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture of the main window: the application under Xvfb
# in a fresh home, with a small sample repository open on the Git section's Changes screen. Uses
# the build in build/ (bash scripts/run.sh makes it); needs xvfb-run, xdotool, xwd and ImageMagick.
# A stub gh signs the app in (no network is needed: the account card then says "Signed in").
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
app="${CORVANE_APP:-$root/build/src/corvane-lite}"
out="${1:-$root/docs/screenshot.png}"
for tool in xvfb-run xdotool xwd convert; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing" >&2; exit 1; }
done
[ -x "$app" ] || { echo "screenshot: $app is not built (run bash scripts/run.sh once)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home/.config/Corvane Lite" "$home/.local/share" "$home/.cache" "$work/bin"

# The sample repository: a little history and a few changes waiting to be committed.
repo="$home/projects/weather-station"
mkdir -p "$repo/src"
git -C "$repo" init -q -b main
git -C "$repo" config user.name "Ada Example"
git -C "$repo" config user.email "ada@example.com"
printf '# Weather station\n\nReads the sensors and posts the readings.\n' > "$repo/README.md"
printf 'def read_temperature(sensor):\n    return sensor.read() / 100\n' > "$repo/src/sensors.py"
git -C "$repo" add -A && git -C "$repo" commit -q -m "Read the temperature sensor"
printf 'def post(reading, url):\n    raise NotImplementedError\n' > "$repo/src/upload.py"
git -C "$repo" add -A && git -C "$repo" commit -q -m "Add the upload stub"
printf 'def read_temperature(sensor):\n    return sensor.read() / 100.0\n\n\ndef read_humidity(sensor):\n    return sensor.humidity()\n' > "$repo/src/sensors.py"
printf 'INTERVAL_SECONDS = 60\n' > "$repo/src/config.py"
git -C "$repo" add src/config.py
printf '# Weather station\n\nReads the sensors every minute and posts the readings.\n' > "$repo/README.md"

printf '{\n  "lastRepoPath": "%s"\n}\n' "$repo" > "$home/.config/Corvane Lite/defaults.json"
printf '#!/bin/sh\n[ "$1 $2" = "auth token" ] && echo gho_screenshot_stub\n' > "$work/bin/gh"
chmod +x "$work/bin/gh"

env -i HOME="$home" PATH="$work/bin:/usr/bin:/bin" SHELL=/bin/bash LANG=C.UTF-8 \
  XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
  XDG_RUNTIME_DIR="$work/run" APP="$app" OUT="$out" \
  xvfb-run -a -s '-screen 0 1440x900x24' bash -c '
    mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
    dbus-run-session -- "$APP" >/dev/null 2>&1 &
    app=$!
    for _ in $(seq 1 100); do
      window=$(xdotool search --onlyvisible --name "Corvane Lite" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
      sleep 0.2
    done
    [ -n "${window:-}" ] || { echo "screenshot: the window did not appear" >&2; kill $app; exit 1; }
    xdotool windowsize "$window" 1440 900 windowmove "$window" 0 0 windowactivate --sync "$window" 2>/dev/null || true
    sleep 2
    xdotool key --window "$window" ctrl+shift+alt+1
    sleep 4
    xwd -root -silent | convert xwd:- -crop 1440x900+0+0 +repage "$OUT"
    kill $app 2>/dev/null || true
    wait $app 2>/dev/null || true
  '
echo "screenshot: wrote $out"
