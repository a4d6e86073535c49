# Sourced by the test scripts. corvane_ctest BUILD_DIR [ctest args...] runs ctest
# offscreen inside a private D-Bus session with an unlocked gnome-keyring, so
# keychain tests use a real Secret Service and nothing touches the user's own
# session or home. The web views' engine keeps its shared memory in /tmp: a
# container's /dev/shm is often too small for it.
corvane_ctest() {
  local build_dir=$1
  shift
  local run_home
  run_home=$(mktemp -d)
  mkdir -p "$run_home/runtime" && chmod 700 "$run_home/runtime"
  local status=0
  (cd "$build_dir" &&
    env HOME="$run_home" XDG_DATA_HOME="$run_home/.local/share" XDG_CONFIG_HOME="$run_home/.config" \
        XDG_RUNTIME_DIR="$run_home/runtime" QT_QPA_PLATFORM=offscreen \
        QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:+$QTWEBENGINE_CHROMIUM_FLAGS }--disable-dev-shm-usage" \
      dbus-run-session -- sh -c '
        echo corvane-test | gnome-keyring-daemon --unlock >/dev/null 2>&1
        ctest --output-on-failure --timeout 900 -j "${CORVANE_JOBS:-$(nproc)}" "$@"' sh "$@") || status=$?
  rm -rf "$run_home"
  return $status
}
