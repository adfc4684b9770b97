#!/usr/bin/env bash
# The Debian package on a fresh system. Builds it with scripts/build-deb.sh (lintian included),
# checks what it holds, makes a clean Debian 12 root with mmdebstrap from the Debian mirror this
# machine's apt uses, installs the package there with apt, and then, inside that root, as a user
# who is not root: starts Tollvane through its desktop entry's Exec line on an X display of
# this machine (Xvfb with openbox), sees the main window and saves a picture of the screen, checks the user's
# copy of the bank with kestrum-bank, and purges the package (desktop/test_package_root.sh).
# Exits 77 (skip) without root, which making the root needs, or without the mirror.
#
#     desktop/test_package.sh OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
project=$(cd "$here/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
started=$SECONDS

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "making a Debian root (mmdebstrap, chroot) needs root"
for tool in mmdebstrap Xvfb openbox xdotool python3 appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is missing (./scripts/setup.sh installs it)"
done

# This machine's Debian sources, deb822 or one-line, and the mirror they name.
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] && grep -q '^[^#[:space:]]' "$file" && sources+=("$file")
done
((${#sources[@]})) || skip "this machine's apt has no sources"
mirror=$(sed -n -E 's/^URIs:[[:space:]]*(\S+).*/\1/p; s/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?(\S+).*/\2/p' \
           "${sources[@]}" | head -n 1)
[[ $mirror =~ ^(https?)://([^/:]+)(:([0-9]+))? ]] || skip "no http(s) mirror in ${sources[*]}"
port=${BASH_REMATCH[4]:-$([ "${BASH_REMATCH[1]}" = https ] && echo 443 || echo 80)}
timeout 15 bash -c "exec 3<>/dev/tcp/${BASH_REMATCH[2]}/$port" 2>/dev/null \
  || skip "the Debian mirror $mirror cannot be reached"

echo "== building the package"
"$project/scripts/build-deb.sh" "$out"
deb=$(ls "$out"/tollvane_*.deb)
built=$SECONDS

echo "== what it holds"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Architecture|Installed-Size|Depends):'
dpkg --contents "$deb" | tee "$out/contents.txt"
paths=$(awk '{print $6}' "$out/contents.txt")
expected=(./usr/bin/kestrum ./usr/bin/kestrum-bank ./usr/bin/tollvane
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
missing=0
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$paths" || { echo "missing from the package: $path"; missing=1; }
done
[ "$missing" -eq 0 ] || fail "the package lacks files"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
appstreamcli validate --no-net --pedantic "$unpacked"/usr/share/metainfo/*.metainfo.xml

echo "== a fresh Debian 12 root from ${sources[*]}"
fbdir="$unpacked/fb"
mkdir "$fbdir"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -fbdir "$fbdir" 3>"$unpacked/display" \
  >"$out/xvfb.log" 2>&1 &
xvfb=$! openbox=
trap 'kill $openbox "$xvfb" 2>/dev/null; wait $openbox "$xvfb" 2>/dev/null; rm -rf "$unpacked"' EXIT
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

rm -f "$out"/fresh-root-*
debname=$(basename "$deb")
mmdebstrap --variant=minbase --mode=root --format=null \
  --customize-hook="upload '$deb' '/tmp/$debname'" \
  --customize-hook="'$here/test_package_root.sh' \"\$1\" '/tmp/$debname' '$display' '$fbdir' '$out' '$project'" \
  bookworm /dev/null "${sources[@]}"

echo "package: ok (build $((built - started)) s, fresh root $((SECONDS - built)) s, in all $((SECONDS - started)) s)"
