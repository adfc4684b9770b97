#!/usr/bin/env bash
# The part of desktop/test_package.sh that runs in the fresh Debian root, as an mmdebstrap
# customize hook (on this machine, with /proc, /sys and /dev of the root mounted):
#
#     test_package_root.sh ROOT DEB_IN_ROOT DISPLAY FB_DIR OUT_DIR PROJECT_DIR
#
# installs the package with apt, starts Tollvane as the user "candidate" through the desktop
# entry's Exec line on DISPLAY (an Xvfb of this machine, whose socket is bind-mounted into the
# root), saves the screen to OUT_DIR/fresh-root-main.png, checks the user's copy of the bank, and
# purges the package, leaving no file of it outside the user's home.
set -euo pipefail
rootfs=$1 deb=$2 display=$3 fbdir=$4 out=$5 project=$6
user=candidate
home=/home/$user
copy=$home/.local/share/tollvane
phase=$SECONDS

fail() { echo "FAIL: $*"; exit 1; }
step() { echo "== $* (after $((SECONDS - phase)) s)"; }
in_root() { chroot "$rootfs" "$@"; }
as_user() {
  chroot --userspec="$user:$user" "$rootfs" env -i HOME="$home" USER="$user" LOGNAME="$user" \
    SHELL=/bin/sh PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$display" "$@"
}

step "apt install $deb"
in_root apt-get install --yes --no-install-recommends "$deb"
rm "$rootfs$deb"
in_root dpkg-query --show --showformat='${Package} ${Version} ${db:Status-Status}\n' tollvane
in_root useradd --create-home --shell /bin/sh "$user"

# The X display of this machine, through its socket folder, mounted read-only: mmdebstrap
# removes the root at the end, and must never reach this machine's sockets through the mount.
sockets="$rootfs/tmp/.X11-unix"
mkdir -p "$sockets"
mount --bind /tmp/.X11-unix "$sockets"
mount -o remount,bind,ro "$sockets"
job= program=
in_root_pids() {
  local real pid
  real=$(readlink -f "$rootfs")
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" != "$real" ] || echo "${pid#/proc/}"
  done
}
# However the test ends: whatever still runs in the root is ended (mmdebstrap would wait for it),
# and the socket folder is unmounted, detached at once if it is still busy.
cleanup() {
  local pids
  pids=$(in_root_pids)
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  for _ in $(seq 50); do
    [ -n "$(in_root_pids)" ] || break
    sleep 0.1
  done
  [ -z "$job" ] || wait "$job" 2>/dev/null || true
  umount "$sockets" 2>/dev/null || umount --lazy "$sockets"
}
trap cleanup EXIT

# The Exec line without its field codes, run the way a desktop runs it: in the home folder.
exec_line=$(sed -n 's/^Exec=//p' "$rootfs/usr/share/applications/tollvane.desktop" | sed -E 's/ *%[fFuUdDnNickvm]//g')
[ -n "$exec_line" ] || fail "the desktop entry has no Exec line"
step "starting Exec=$exec_line as $user on $display"
as_user sh -c "cd && exec $exec_line" >"$out/fresh-root-program.log" 2>&1 &
job=$!

window=
for _ in $(seq 240); do
  kill -0 "$job" 2>/dev/null || fail "the program ended: $(tail -n 20 "$out/fresh-root-program.log")"
  window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Tollvane$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  sleep 0.25
done
[ -n "$window" ] || fail "no main window \"Tollvane\" within 60 s: $(tail -n 20 "$out/fresh-root-program.log")"
program=$(DISPLAY=$display xdotool getwindowpid "$window")
owner="$(cat "/proc/$program/comm") of $(in_root id -nu "$(stat -c %u "/proc/$program")")"
[ "$owner" = "kestrum of $user" ] || fail "the window belongs to $owner, not to kestrum of $user"
# The main window opens maximised: it fills the screen once the window manager has placed it.
for _ in $(seq 40); do
  geometry=$(DISPLAY=$display xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
  [ "${geometry%x*}" -ge 1000 ] && break
  sleep 0.25
done
echo "main window $window of $owner (process $program): $geometry"
[ "${geometry%x*}" -ge 1000 ] || fail "the main window is $geometry, not maximised"
sleep 1 # the window finishes painting
python3 - "$project/e2e" "$fbdir/Xvfb_screen0" "$out/fresh-root-main.png" <<'PY'
import sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
from screenshots import read_xwd
import kestrum_driver

width, height, rows = read_xwd(sys.argv[2])
kestrum_driver.write_png_rows(sys.argv[3], width, height, rows)
colours = {row[i:i + 3] for row in rows for i in range(1, len(row), 3 * 7)}
print("screenshot %s: %dx%d, %d colours" % (sys.argv[3], width, height, len(colours)))
if len(colours) < 8:
    sys.exit("the screen is nearly blank")
PY

step "the user's copy of the bank"
as_user test -w "$copy/Varnock.mdb" || fail "no writable copy of the bank in $copy"
as_user test ! -w /usr/share/tollvane/Varnock.mdb || fail "the user can write the installed bank"
bundled=$(find "$rootfs/usr/share/tollvane" -name '*.png' | wc -l)
copied=$(find "$rootfs$copy" -name '*.png' | wc -l)
[ "$bundled" -eq "$copied" ] || fail "$copied of $bundled pictures were copied"
in_root ls -l "$copy/Varnock.mdb"
kill "$program"
wait "$job" 2>/dev/null || true
job= program=
as_user kestrum-bank check "$copy/Varnock.mdb"

step "apt purge"
files=$(in_root dpkg-query --listfiles tollvane)
in_root apt-get purge --yes tollvane
if in_root dpkg-query --show tollvane >/dev/null 2>&1; then
  fail "dpkg still knows the package: $(in_root dpkg-query --show --showformat='${db:Status-Abbrev}' tollvane)"
fi
left=()
while IFS= read -r path; do
  [ -n "$path" ] && [ "$path" != /. ] || continue
  if [ -L "$rootfs$path" ] || [ -f "$rootfs$path" ]; then
    left+=("$path")
  elif [ -d "$rootfs$path" ] && [ -z "$(ls -A "$rootfs$path")" ] && ! in_root dpkg-query --search "$path" >/dev/null 2>&1; then
    left+=("$path")
  fi
done <<<"$files"
named=$(cd "$rootfs" && find . \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./home -o -path ./tmp/.X11-unix \) -prune \
          -o \( -iname '*tollvane*' -o -iname '*kestrum*' \) -print)
[ "${#left[@]}" -eq 0 ] && [ -z "$named" ] || fail "left behind by the purge: ${left[*]} $named"
[ -f "$rootfs$copy/Varnock.mdb" ] || fail "the purge took the user's copy of the bank"
echo "purged: nothing of the package is left outside $home"
step "done"
