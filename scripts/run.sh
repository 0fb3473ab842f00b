#!/usr/bin/env bash
# Sets up and builds an optimised build, installs Skyvane's desktop entry for this user (links
# "svskyvane://", the three shortcuts, the desktop search), then starts the reference service on
# a free local port and opens Skyvane on it.  Extra arguments go to the application (see
# `skyvane --help`); with Skyvane already running, a link or shortcut goes to its window.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
"$here/setup.sh" release
"$here/install-desktop-entry.sh" "$root/scripts/open.sh" "$root/build/release/app/skyvane"
exec "$here/open.sh" "$@"
