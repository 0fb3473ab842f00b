#!/usr/bin/env bash
# Installs Skyvane's desktop entry for this user: the application with its link schemes
# ("svskyvane", "svskyvanebeta") and its three shortcuts, the desktop search provider, its bus
# activation and the icon. `cmake --install` does the same for a system-wide installation.
# Usage: scripts/install-desktop-entry.sh LAUNCHER SKYVANE_BINARY
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
launcher=$1
binary=$2
desktop="$root/app/desktop"
data=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data/applications" "$data/gnome-shell/search-providers" "$data/dbus-1/services" \
         "$data/icons/hicolor/scalable/apps"

# Desktop entries quote a path with spaces in double quotes; sed's "&" and "|" must not appear in it.
quoted_launcher="\"$launcher\""
sed "s|@SKYVANE_EXEC@|$quoted_launcher|g" "$desktop/net.tarnwick.Skyvane.desktop.in" \
    >"$data/applications/net.tarnwick.Skyvane.desktop"
sed "s|@SKYVANE_BINARY@|$binary|g" "$desktop/net.tarnwick.Skyvane.SearchProvider.service.in" \
    >"$data/dbus-1/services/net.tarnwick.Skyvane.SearchProvider.service"
cp "$desktop/net.tarnwick.Skyvane.search-provider.ini" "$data/gnome-shell/search-providers/"
cp "$desktop/net.tarnwick.Skyvane.svg" "$data/icons/hicolor/scalable/apps/"

if command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$data/applications" || true
fi
if command -v xdg-mime >/dev/null; then
    xdg-mime default net.tarnwick.Skyvane.desktop x-scheme-handler/svskyvane x-scheme-handler/svskyvanebeta || true
fi
echo "install-desktop-entry: Skyvane's desktop entry is in $data/applications"
