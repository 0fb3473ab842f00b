#!/usr/bin/env bash
# Runs a command the way the tests need it: under Xvfb, in a private D-Bus session, with a
# fresh HOME and an unlocked keyring (the desktop secret service).  Usage: scripts/headless.sh cmd...
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ "${SKYVANE_HEADLESS_INNER:-}" != 1 ]; then
    export SKYVANE_HEADLESS_INNER=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" dbus-run-session -- "$here/headless.sh" "$@"
fi

scratch=$(mktemp -d /tmp/skyvane-headless.XXXXXX)
trap 'kill "${keyring_pid:-}" 2>/dev/null || true; rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The keyring's password only guards this throw-away session.
keyring_out=$(printf '%s' "skyvane-test" | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null || true)
eval "$(printf '%s\n' "$keyring_out" | sed -n 's/^\(GNOME_KEYRING_[A-Z_]*\)=\(.*\)$/export \1=\2/p')"
keyring_pid=${GNOME_KEYRING_PID:-}
"$@"
