#!/usr/bin/env bash
# Installs into a temporary prefix and starts the program through the installed desktop launcher
# twice: the first start copies the bundled bank into the user's data folder and notes which
# bundled bank it was, the second leaves a copy that is no longer that bank alone. What the
# launcher does in every case is tested in tests/launcher; this is the installed one at work.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT # the bundled folder is made read-only below

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
grep -q '^Exec=tollvane$' "$tmp/prefix/share/applications/tollvane.desktop"
test -f "$tmp/prefix/share/icons/hicolor/scalable/apps/tollvane.svg"
test -f "$tmp/prefix/share/tollvane/Varnock.mdb"
chmod -R a-w "$tmp/prefix/share/tollvane"

start() {
  # The program keeps running until it is ended; give it time to open its main window.
  HOME="$tmp/home" XDG_DATA_HOME= QT_QPA_PLATFORM=offscreen timeout 5 "$tmp/prefix/bin/tollvane" || true
}

start
copy="$tmp/home/.local/share/tollvane"
test -w "$copy/Varnock.mdb" || { echo "no writable copy of the bank in $copy"; exit 1; }
cmp "$copy/Varnock.mdb" "$tmp/prefix/share/tollvane/Varnock.mdb"
pictures=$(find "$tmp/prefix/share/tollvane" -name '*.png' | wc -l)
copied=$(find "$copy" -name '*.png' | wc -l)
[ "$pictures" -eq "$copied" ] || { echo "copied $copied of $pictures pictures"; exit 1; }
test -s "$copy/.bundled-bank-fingerprint" || { echo "no note of the bundled bank the copy was made from"; exit 1; }

echo "changed by the user" > "$copy/Varnock.mdb"
start
grep -q "changed by the user" "$copy/Varnock.mdb" || { echo "the launcher overwrote the user's bank"; exit 1; }
echo "launcher: ok"
