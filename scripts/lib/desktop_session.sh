# A private headless X desktop for scripts/run and bench/desktop, sourced by
# bash scripts that use `set -euo pipefail`:
#   Xvfb on a free display, its own D-Bus session bus, the accessibility bus
#   (at-spi-bus-launcher with org.a11y.Status IsEnabled = true, registryd),
#   openbox, an XEmbed tray (trayer) and the layouts us,ru.
#
#   session_start            brings it up and exports DISPLAY, the bus address
#                            and private HOME / XDG folders; returns 1 with a
#                            message on standard error when a step fails
#   session_spawn NAME CMD…  starts a program in it (output to NAME.log)
#   session_stop             stops everything started here, newest first, by
#                            pid (each program's own children before it)
#   session_describe         prints what was started
#
# Every wait is bounded; a program that dies while it is waited for fails the
# step at once. Only processes started here (and the children they started)
# are ever signalled.

session_root=""
session_names=()
session_pids=()

session_log() { printf '%s\n' "$*" >&2; }

# wait_until SECONDS DESCRIPTION PID COMMAND…: polls COMMAND every 50 ms until
# it succeeds; fails when the time is up or PID (if not empty) has exited.
wait_until() {
  local seconds="$1" what="$2" pid="$3"
  shift 3
  local deadline=$((SECONDS + seconds))
  while ! "$@" >/dev/null 2>&1; do
    if [[ -n "$pid" ]] && ! kill -0 "$pid" 2>/dev/null; then
      session_log "desktop session: $what: the program exited (see $session_root/logs)"
      return 1
    fi
    if ((SECONDS >= deadline)); then
      session_log "desktop session: $what: not ready after ${seconds} s (see $session_root/logs)"
      return 1
    fi
    sleep 0.05
  done
}

session_spawn() {
  local name="$1"
  shift
  "$@" >"$session_root/logs/$name.log" 2>&1 </dev/null &
  session_names+=("$name")
  session_pids+=("$!")
  spawned_pid=$!
}

# The pids of a process's descendants, deepest first.
session_descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    session_descendants "$child"
    echo "$child"
  done
}

session_kill() {
  local pid="$1" i
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 60; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    # Our own children are reaped by wait; others vanish on their own.
    wait "$pid" 2>/dev/null || true
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
}

session_stop() {
  local i pid descendant
  for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
    pid="${session_pids[i]}"
    for descendant in $(session_descendants "$pid"); do
      session_kill "$descendant"
    done
    session_kill "$pid"
  done
  session_names=()
  session_pids=()
  if [[ -n "$session_root" && -d "$session_root" && -z "${KORAVEL_KEEP_SESSION_FILES:-}" ]]; then
    rm -rf "$session_root"
  fi
}

session_describe() {
  local i
  echo "display $DISPLAY, session bus $DBUS_SESSION_BUS_ADDRESS, files $session_root"
  for i in "${!session_pids[@]}"; do
    printf '  %-10s pid %s\n' "${session_names[i]}" "${session_pids[i]}"
  done
}

session_check_programs() {
  local missing=() program
  for program in Xvfb dbus-daemon dbus-send openbox trayer setxkbmap xprop xwininfo \
    /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd; do
    command -v "$program" >/dev/null 2>&1 || missing+=("$program")
  done
  if ((${#missing[@]})); then
    session_log "desktop session: missing programs: ${missing[*]} (scripts/setup installs them)"
    return 1
  fi
}

session_file_has_line() { [[ -s "$1" ]] && grep -q . "$1"; }

session_a11y_enable() {
  dbus-send --session --print-reply=literal --reply-timeout=1000 --dest=org.a11y.Bus \
    /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true
}

session_a11y_enabled() {
  dbus-send --session --print-reply=literal --reply-timeout=1000 --dest=org.a11y.Bus \
    /org/a11y/bus org.freedesktop.DBus.Properties.Get \
    string:org.a11y.Status string:IsEnabled | grep -q 'boolean true'
}

session_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

session_tray_running() {
  # trayer's dock window carries its class once it has taken the tray.
  xwininfo -root -children | grep -qi '"trayer"'
}

session_layouts_us_ru() { setxkbmap -query | grep -Eq '^layout: +us,ru$'; }

session_start() {
  session_check_programs || return 1
  session_root="$(mktemp -d /tmp/koravel-session-XXXXXX)"
  mkdir -p "$session_root/logs" "$session_root/home/.config" "$session_root/home/.local/share" \
    "$session_root/runtime"
  chmod 700 "$session_root/runtime"
  export HOME="$session_root/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$session_root/runtime"
  export GSETTINGS_BACKEND=memory GIO_USE_VFS=local LANG=C.UTF-8
  export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  unset NO_AT_BRIDGE WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS SESSION_MANAGER DISPLAY

  # Xvfb picks a free display and writes its number to fd 3.
  session_spawn xvfb Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
    3>"$session_root/display"
  wait_until 15 "Xvfb" "$spawned_pid" session_file_has_line "$session_root/display" || return 1
  export DISPLAY=":$(head -n1 "$session_root/display")"

  session_spawn dbus dbus-daemon --session --nofork --nopidfile --print-address=3 \
    "--address=unix:dir=$session_root/runtime" 3>"$session_root/bus"
  wait_until 10 "D-Bus session bus" "$spawned_pid" session_file_has_line "$session_root/bus" ||
    return 1
  DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$session_root/bus")"
  export DBUS_SESSION_BUS_ADDRESS

  session_spawn a11y-bus /usr/libexec/at-spi-bus-launcher --launch-immediately
  wait_until 10 "accessibility bus" "$spawned_pid" session_a11y_enable || return 1
  if ! session_a11y_enabled; then
    session_log "desktop session: org.a11y.Status IsEnabled does not read back true"
    return 1
  fi
  session_spawn registryd /usr/libexec/at-spi2-registryd

  session_spawn openbox openbox --sm-disable
  wait_until 10 "openbox" "$spawned_pid" session_wm_running || return 1

  if ! setxkbmap -layout us,ru || ! session_layouts_us_ru; then
    session_log "desktop session: setxkbmap -layout us,ru did not take"
    return 1
  fi

  session_spawn trayer trayer --SetDockType true --edge top --align right --widthtype request \
    --height 24 --transparent false
  wait_until 10 "trayer" "$spawned_pid" session_tray_running || return 1
}
