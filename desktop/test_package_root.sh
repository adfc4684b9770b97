#!/usr/bin/env bash
# The part of desktop/test_package.sh that runs in a fresh Debian root, as an mmdebstrap
# customize hook (on this machine, with /proc, /sys and /dev of the root mounted):
#
#     test_package_root.sh ROOT DEB_IN_ROOT DISPLAY FB_DIR OUT_DIR PROJECT_DIR RELEASE BANKS_IN_ROOT
#
# installs the package with apt; as the user "candidate", through the desktop entry's Exec line on
# DISPLAY (an Xvfb of this machine, whose socket is bind-mounted into the root): sees the
# launcher's message window while the user's data folder cannot be written, then starts Tollvane
# and sees its main window (pictures of both in OUT_DIR/fresh-root-RELEASE-*.png), checks the
# user's copy of the bank; opens, checks and exports with kestrum-bank and with the release's
# sqlcipher shell every bank in BANKS_IN_ROOT (the bundled banks that each release's build wrote,
# named RELEASE.mdb); and purges the package, leaving no file of it outside the user's home.
set -euo pipefail
rootfs=$1 deb=$2 display=$3 fbdir=$4 out=$5 project=$6 release=$7 banks=$8
user=candidate
home=/home/$user
copy=$home/.local/share/tollvane
phase=$SECONDS

fail() { echo "FAIL: $*"; exit 1; }
step() { echo "== $release: $* (after $((SECONDS - phase)) s)"; }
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

# The Exec line without its field codes, run the way a desktop runs it: in the home folder,
# with no terminal to read.
exec_line=$(sed -n 's/^Exec=//p' "$rootfs/usr/share/applications/tollvane.desktop" | sed -E 's/ *%[fFuUdDnNickvm]//g')
[ -n "$exec_line" ] || fail "the desktop entry has no Exec line"
start_from_menu() {
  as_user sh -c "cd && exec $exec_line" >"$out/fresh-root-$release-$1.log" 2>&1 </dev/null &
  job=$!
}
# The visible window named "Tollvane" of the process started last, and that process's name.
window=
find_window() {
  local log=$1
  window=
  for _ in $(seq 240); do
    kill -0 "$job" 2>/dev/null || fail "the program ended: $(tail -n 20 "$log")"
    window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Tollvane$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.25
  done
  [ -n "$window" ] || fail "no window \"Tollvane\" within 60 s: $(tail -n 20 "$log")"
  program=$(DISPLAY=$display xdotool getwindowpid "$window")
  owner="$(cat "/proc/$program/comm") of $(in_root id -nu "$(stat -c %u "/proc/$program")")"
}
screenshot() {
  sleep 1 # the window finishes painting
  python3 - "$project/e2e" "$fbdir/Xvfb_screen0" "$out/fresh-root-$release-$1.png" <<'PY'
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
}
end_program() {
  kill "$program" 2>/dev/null || true
  wait "$job" 2>/dev/null || true
  job= program=
}

step "starting Exec=$exec_line as $user while $home/.local/share cannot be written"
as_user mkdir -p "$home/.local/share"
chmod a-w "$rootfs$home/.local/share"
start_from_menu message
find_window "$out/fresh-root-$release-message.log"
echo "message window $window of $owner"
[ "$owner" = "tollvane of $user" ] || fail "the window belongs to $owner, not to the launcher of $user"
screenshot message
end_program
grep -q "$home/.local/share/tollvane" "$out/fresh-root-$release-message.log" \
  || fail "the launcher did not say which folder: $(cat "$out/fresh-root-$release-message.log")"
[ ! -e "$rootfs$copy" ] || fail "the launcher made $copy in a folder it cannot write"
chmod u+w "$rootfs$home/.local/share"

step "starting Exec=$exec_line as $user on $display"
start_from_menu main
find_window "$out/fresh-root-$release-main.log"
[ "$owner" = "kestrum of $user" ] || fail "the window belongs to $owner, not to kestrum of $user"
# The main window opens maximised: it fills the screen once the window manager has placed it.
for _ in $(seq 40); do
  geometry=$(DISPLAY=$display xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
  [ "${geometry%x*}" -ge 1000 ] && break
  sleep 0.25
done
echo "main window $window of $owner (process $program): $geometry"
[ "${geometry%x*}" -ge 1000 ] || fail "the main window is $geometry, not maximised"
screenshot main

step "the user's copy of the bank"
as_user test -w "$copy/Varnock.mdb" || fail "no writable copy of the bank in $copy"
as_user test ! -w /usr/share/tollvane/Varnock.mdb || fail "the user can write the installed bank"
as_user test -s "$copy/.bundled-bank-fingerprint" || fail "the copy has no note of the bundled bank it was made from"
bundled=$(find "$rootfs/usr/share/tollvane" -name '*.png' | wc -l)
copied=$(find "$rootfs$copy" -name '*.png' | wc -l)
[ "$bundled" -eq "$copied" ] || fail "$copied of $bundled pictures were copied"
in_root ls -l "$copy/Varnock.mdb"
end_program
as_user kestrum-bank check "$copy/Varnock.mdb"

step "the banks of every release's build, with kestrum-bank and the sqlcipher shell of $release"
in_root apt-get install --yes --no-install-recommends sqlcipher >/dev/null
in_root sqlcipher -version
password=$(sed -n 's/.*kDefaultPassword = "\(.*\)";/\1/p' "$project/src/bank/settings.cpp")
[ -n "$password" ] || fail "no bank password found in src/bank/settings.cpp"
# The lines docs/bank-format.md gives for the shell; what follows the marker is the answer (newer
# shells say "ok" to the key).
shell() { printf "PRAGMA key = '%s';\nPRAGMA cipher_compatibility = 3;\n.print --\n%s\n" "$password" "$2" \
            | as_user sqlcipher -batch -noheader "$1" | sed '0,/^--$/d'; }
exports=()
for bank in "$rootfs$banks"/*.mdb; do
  name=$(basename "$bank" .mdb)
  work=/tmp/$name
  in_root install -d -o "$user" -g "$user" "$work"
  in_root install -o "$user" -g "$user" -m 644 "$banks/$name.mdb" "$work/Varnock.mdb"
  cp "$rootfs"/usr/share/tollvane/*.png "$rootfs$work/"
  echo "-- the bank of the $name build"
  as_user kestrum-bank check "$work/Varnock.mdb" >/dev/null || fail "kestrum-bank ($release) finds problems in the $name bank"
  as_user kestrum-bank export "$work/Varnock.mdb" -o "$work/export"
  exports+=("$rootfs$work/export")
  answer=$(shell "$work/Varnock.mdb" "PRAGMA integrity_check; SELECT count(*) FROM IIS_Exam11; SELECT count(*) FROM IIS_Exam33;" | tr '\n' ' ')
  [ "$answer" = "ok 58 58 " ] || fail "the sqlcipher shell of $release reads the $name bank as: $answer"
  # A tick written by the shell, seen and cleared by kestrum-bank, which writes the file too.
  shell "$work/Varnock.mdb" "UPDATE IIS_Exam2 SET correctanswer3 = 1 WHERE ID = (SELECT min(ID) FROM IIS_Exam2);"
  if as_user kestrum-bank check "$work/Varnock.mdb" 2>"$rootfs$work/check.txt" >/dev/null \
     || ! grep -q "IIS_Exam2: 1 question.*tick" "$rootfs$work/check.txt"; then
    fail "kestrum-bank ($release) does not see the tick the shell wrote: $(cat "$rootfs$work/check.txt")"
  fi
  as_user kestrum-bank reset "$work/Varnock.mdb"
  as_user kestrum-bank check "$work/Varnock.mdb" >/dev/null
  answer=$(shell "$work/Varnock.mdb" "SELECT sum(correctanswer3) FROM IIS_Exam2; PRAGMA integrity_check;" | tr '\n' ' ')
  [ "$answer" = "0 ok " ] || fail "after kestrum-bank reset, the shell of $release reads the $name bank as: $answer"
done
for export in "${exports[@]:1}"; do
  diff -r "${exports[0]}" "$export" || fail "the exports of the releases' banks differ"
done
echo "the banks of ${#exports[@]} build(s) open, check and export alike with kestrum-bank and the shell of $release"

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
