#!/usr/bin/env bash
# Installs what Tollvane needs on Debian 12 or 13, builds it, and then either starts the program on
# the bundled question bank (`run`) or runs every test (`test`).
set -euo pipefail

mode=${1:-}
case "$mode" in
  run|test|build) ;;
  *) echo "usage: $0 run|test|build" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TOLLVANE_BUILD_DIR:-$root/build}

# The few packages whose names differ between the releases.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
case "$codename" in
  bookworm) clang_runtime=libclang-rt-14-dev ;;
  trixie) clang_runtime=libclang-rt-19-dev ;;
  *) echo "$0: Debian 12 (bookworm) or 13 (trixie) is needed, not '${codename:-unknown}'" >&2; exit 1 ;;
esac

packages=(
  # building
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libsqlcipher-dev libssl-dev libyaml-cpp-dev
  # reading old question banks kept as Access files (kestrum-bank import, the conversion)
  mdbtools-dev
  # running: the fonts the windows are laid out for
  fonts-liberation fonts-comic-neue
  # testing: the bank from the command line, printing, and the real program under X
  sqlcipher sqlite3 poppler-utils cups printer-driver-cups-pdf libbenchmark-dev
  xvfb xauth openbox xdotool x11-utils dbus at-spi2-core python3-pyatspi
  # listening to the program as a blind candidate does (e2e/test_orca.py): the Orca screen reader,
  # speaking through speech-dispatcher and espeak-ng into ALSA's null device; Orca's window
  # tracking needs wnck, and dbus-x11 gives a session bus to a desktop started by hand
  orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng python3-speechd gir1.2-wnck-3.0 dbus-x11
  # the test writer of Access files (tests/support/jet4writer.py): mdbtools' own tools read its
  # files back, python3-yaml reads the bank sources it writes from
  mdbtools python3-yaml
  # a FAT file system (a USB stick) for the import's test, made and mounted without the kernel's
  # vfat, which is not everywhere (tests/tools/test_vfat.sh)
  dosfstools fusefat
  # fuzzing the statement translator and the bank source parser (fuzz/run.sh)
  clang "$clang_runtime" llvm
  # the Debian packages: Debian roots to build them in and to install them in (mmdebstrap; the
  # build, lintian and the rest come from the roots), checking their metainfo and manual pages
  # (desktop/test_package.sh)
  dpkg-dev appstream man-db mmdebstrap
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

case "$mode" in
  run)
    cd "$build/run"
    exec "$build/src/app/kestrum"
    ;;
  test)
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
    ;;
esac
