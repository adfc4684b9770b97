#!/usr/bin/env bash
# The Debian packages on fresh systems, for each release Tollvane is packaged for (Debian 12
# "bookworm" and Debian 13 "trixie"), or those named:
#
#     desktop/test_package.sh OUT_DIR [RELEASE...]
#
# For each release: builds the package in a fresh root of that release with scripts/build-deb.sh
# (the build runs the unit and window tests there; lintian of that release checks the result) and
# checks what it holds. Then, for each release, in another fresh root of it: installs the package
# with apt and, as a user who is not root (desktop/test_package_root.sh), sees the launcher's
# message window for a home that cannot be written, starts Tollvane through its desktop entry's
# Exec line on an X display of this machine (Xvfb with openbox), sees the main window and saves a
# picture of the screen, checks the user's copy of the bank, opens, checks and exports the bank
# that the other release's build wrote (the bundled bank in its package) as well as its own, with
# kestrum-bank and with the release's sqlcipher shell, and purges the package.
#
# The roots' tarballs are kept in OUT_DIR/roots for a week (scripts/debian-roots.sh). Exits 77
# (skip) without root, which making the roots and mounting into them needs, or without the mirror.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
project=$(cd "$here/.." && pwd)
# shellcheck source=scripts/debian-roots.sh
. "$project/scripts/debian-roots.sh"
out=$(mkdir -p "$1" && cd "$1" && pwd)
shift
releases=("$@")
((${#releases[@]})) || releases=("${tollvane_releases[@]}")
started=$SECONDS

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "making a Debian root (mmdebstrap, chroot) needs root"
for tool in mmdebstrap Xvfb openbox xdotool python3 appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is missing (./scripts/setup.sh installs it)"
done
mirror_reachable || skip "the Debian mirror $debian_mirror cannot be reached"

unpacked=$(mktemp -d)
xvfb= openbox=
roots=
# However the test ends, roots being made are finished (and kept), not cut off with their mounts.
trap 'kill $openbox $xvfb 2>/dev/null; wait $roots $openbox $xvfb 2>/dev/null; rm -rf "$unpacked"' EXIT
timings=()

expected=(./usr/bin/kestrum ./usr/bin/kestrum-bank ./usr/bin/tollvane
          ./usr/libexec/tollvane/tollvane-access-reader
          ./usr/share/applications/tollvane.desktop
          ./usr/share/icons/hicolor/scalable/apps/tollvane.svg
          ./usr/share/metainfo/example.tollvane.tollvane.metainfo.xml
          ./usr/share/man/man1/kestrum.1.gz ./usr/share/man/man1/kestrum-bank.1.gz
          ./usr/share/man/man1/tollvane.1.gz
          ./usr/share/doc/tollvane/copyright ./usr/share/tollvane/Varnock.mdb)
for size in 16 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/tollvane.png")
done
for drawing in "$project"/data/exhibits/*.svg; do
  expected+=("./usr/share/tollvane/$(basename "${drawing%.svg}").png")
done

# Making a root mostly waits for the mirror and the disk: the roots that come later are made
# while the first package builds.
(
  for release in "${releases[@]:1}"; do
    "$project/scripts/build-deb.sh" --root-only "$release" "$out" || exit
  done
  for release in "${releases[@]}"; do
    cached_root "$out/roots/$release-base.tar" minbase "$release" --variant=minbase || exit
  done
) >"$out/roots.log" 2>&1 &
roots=$!

declare -A debs
for release in "${releases[@]}"; do
  if [ "$release" != "${releases[0]}" ] && [ -n "$roots" ]; then
    wait "$roots" || fail "the roots could not be made: $(tail -n 20 "$out/roots.log")"
    roots=
  fi
  suffix=$(release_suffix "$release")
  echo "== building the package for $release"
  phase=$SECONDS
  "$project/scripts/build-deb.sh" "$release" "$out"
  timings+=("$release: package built, tested and checked in $((SECONDS - phase)) s")
  deb=$(ls "$out"/tollvane_*"~${suffix}"_*.deb)
  debs[$release]=$deb

  echo "== what it holds"
  dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Architecture|Installed-Size|Depends):'
  dpkg --contents "$deb" >"$out/contents-$release.txt"
  paths=$(awk '{print $6}' "$out/contents-$release.txt")
  missing=0
  for path in "${expected[@]}"; do
    grep -qxF "$path" <<<"$paths" || { echo "missing from the package: $path"; missing=1; }
  done
  # The program alone: nothing the build made for its tests.
  if grep -vxF -f <(printf '%s\n' "${expected[@]}") <<<"$paths" | grep -E '^\./usr/(bin|lib|libexec)/.*[^/]$' ; then
    echo "the package holds more than the program"
    missing=1
  fi
  [ "$missing" -eq 0 ] || fail "the $release package does not hold what it should"
  mkdir -p "$unpacked/$release"
  dpkg-deb --extract "$deb" "$unpacked/$release"
  appstreamcli validate --no-net --pedantic "$unpacked/$release"/usr/share/metainfo/*.metainfo.xml
done

echo "== an X display for the fresh roots"
fbdir="$unpacked/fb"
mkdir "$fbdir"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -fbdir "$fbdir" 3>"$unpacked/display" \
  >"$out/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$unpacked/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb ended: $(tail -n 5 "$out/xvfb.log")"
  sleep 0.1
done
display=":$(head -n 1 "$unpacked/display")"
[ "$display" != ":" ] || fail "Xvfb gave no display number"
# A window manager, as on a desktop: it maximises the main window.
DISPLAY=$display XDG_CONFIG_HOME="$unpacked/config" openbox --sm-disable >"$out/openbox.log" 2>&1 &
openbox=$!
for _ in $(seq 100); do
  kill -0 "$openbox" 2>/dev/null || fail "openbox ended: $(tail -n 5 "$out/openbox.log")"
  DISPLAY=$display xdotool getactivewindow 2>&1 | grep -q 'claims not to support' || break
  sleep 0.1
done

if [ -n "$roots" ]; then
  wait "$roots" || fail "the roots could not be made: $(tail -n 20 "$out/roots.log")"
fi
timings+=("made while the first package built: $(grep -E '^(using|made) the root' "$out/roots.log" | tr '\n' ';')")
rm -f "$out"/fresh-root-*
for release in "${releases[@]}"; do
  # The banks the builds wrote: each package's bundled bank, made by that release's kestrum-bank.
  banks="$unpacked/banks-$release"
  mkdir -p "$banks"
  for other in "${releases[@]}"; do
    cp "$unpacked/$other/usr/share/tollvane/Varnock.mdb" "$banks/$other.mdb"
  done
  echo "== a fresh $release root: install, start, use, purge"
  phase=$SECONDS
  base="$out/roots/$release-base.tar"
  cached_root "$base" minbase "$release" --variant=minbase
  debname=$(basename "${debs[$release]}")
  mmdebstrap --quiet --variant=custom --format=null \
    --setup-hook="tar -C \"\$1\" -xf '$base'" \
    --customize-hook="cp '${debs[$release]}' '$banks' -r \"\$1/tmp/\"" \
    --customize-hook="'$here/test_package_root.sh' \"\$1\" '/tmp/$debname' '$display' '$fbdir' '$out' '$project' '$release' '/tmp/$(basename "$banks")'" \
    "$release" /dev/null "${release_sources[@]}"
  timings+=("$release: installed, started, used and purged in a fresh root in $((SECONDS - phase)) s")
done

printf 'package: %s\n' "${timings[@]}"
echo "package: ok (${releases[*]}; $((SECONDS - started)) s in all)"
