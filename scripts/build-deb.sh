#!/usr/bin/env bash
# Builds the Debian package of Tollvane for one Debian release the way Debian's own builders do:
# in a fresh root of that release (mmdebstrap, "buildd" variant) holding the package's build
# dependencies and nothing of this machine, as a user who is not root, with dpkg-buildpackage,
# which also runs the unit and window tests unless DEB_BUILD_OPTIONS says nocheck. Then checks it
# with that release's lintian, in the same root. The files git tracks are built as they stand in
# the working tree; the version gets the release's suffix in a changelog entry added for the
# build (2.0.0-2~deb12u1 for bookworm, 2.0.0-2~deb13u1 for trixie), so that the two are told
# apart and a Debian 12 system upgraded to 13 upgrades the package too.
#
#     scripts/build-deb.sh [--root-only] RELEASE [OUT_DIR]
#
# RELEASE is bookworm (Debian 12) or trixie (Debian 13). The package, its .changes and .buildinfo,
# the build log (build-RELEASE.log) and lintian's report land in OUT_DIR (default: build/package).
# The root with the build dependencies is kept as a tarball in OUT_DIR/roots for a week, so a
# build that follows starts at once; --root-only makes that tarball and stops. Needs root
# (mmdebstrap, chroot) and the Debian mirror this machine's apt uses (deb.debian.org without one).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/debian-roots.sh
. "$root/scripts/debian-roots.sh"
root_only=
if [ "${1:-}" = --root-only ]; then
  root_only=1
  shift
fi
release=${1:-}
[ -n "$release" ] && suffix=$(release_suffix "$release") || {
  echo "usage: $0 [--root-only] ${tollvane_releases[*]// /|} [OUT_DIR]" >&2
  exit 2
}
out=$(mkdir -p "${2:-$root/build/package}" && cd "${2:-$root/build/package}" && pwd)

for tool in mmdebstrap dpkg-parsechangelog git; do
  command -v "$tool" >/dev/null || { echo "build-deb: $tool is missing (./scripts/setup.sh build installs it)" >&2; exit 1; }
done

# The version is set once, in CMakeLists.txt; the changelog's upstream version must agree.
version=$(sed -n 's/^project(Tollvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
debian_version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
if [ "${debian_version%-*}" != "$version" ]; then
  echo "build-deb: debian/changelog is at $debian_version but CMakeLists.txt at $version" >&2
  exit 1
fi
package_version="$debian_version~$suffix"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_dir="$work/tollvane-$version"
mkdir "$source_dir"
# Tracked files as they are in the working tree (changes not yet committed included).
git -C "$root" ls-files -z | while IFS= read -r -d '' file; do
  [ -e "$root/$file" ] || [ -L "$root/$file" ] && printf '%s\0' "$file"
done | tar -C "$root" --null -T - -cf - | tar -C "$source_dir" -xf -

# The build's own changelog entry, for the release.
maintainer=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Maintainer)
{
  printf 'tollvane (%s) %s; urgency=medium\n\n' "$package_version" "$release"
  printf '  * Built for Debian %s (%s).\n\n' "$(release_number "$release")" "$release"
  printf ' -- %s  %s\n\n' "$maintainer" "$(date -R)"
  cat "$root/debian/changelog"
} >"$source_dir/debian/changelog"

start=$SECONDS
# The build dependencies as debian/control states them (apt-get build-dep reads it), with lintian.
build_root="$out/roots/$release-build.tar"
control_copy="$work/control"
mkdir -p "$control_copy/debian"
cp "$root/debian/control" "$control_copy/debian/control"
cached_root "$build_root" "buildd, lintian, build-dep $(sha256sum <"$root/debian/control")" "$release" \
  --variant=buildd --include=lintian \
  --customize-hook="cp -r '$control_copy' \"\$1/tmp/build-dependencies\"" \
  --customize-hook='chroot "$1" apt-get build-dep --yes --no-install-recommends /tmp/build-dependencies' \
  --customize-hook='rm -rf "$1/tmp/build-dependencies"'
root_made=$SECONDS
[ -z "$root_only" ] || exit 0

arch=$(dpkg --print-architecture)
deb="tollvane_${package_version}_${arch}.deb"
changes="tollvane_${package_version}_${arch}.changes"
log="$out/build-$release.log"
rm -f "$out"/tollvane_*"~$suffix"_* "$out"/tollvane-dbgsym_*"~$suffix"_* "$out/lintian-$release.txt"
jobs=$(nproc)
options="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }noddebs parallel=$jobs"
echo "build-deb: building $deb in a fresh $release root (DEB_BUILD_OPTIONS=$options; log: $log)"
# The hooks run on this machine with the root's path in $1. Files go in and out with tar and cp
# rather than mmdebstrap's special hooks, whose transfer fails now and then in mmdebstrap 1.3.
# The build runs as a user of its own, written into the root's passwd (a buildd root need not
# have useradd).
builder=2000
as_builder="chroot --userspec=$builder:$builder \"\$1\" env -i PATH=/usr/bin:/bin HOME=/home/builder LANG=C.UTF-8"
if ! mmdebstrap --quiet --variant=custom --skip=update --format=null \
       --setup-hook="tar -C \"\$1\" -xf '$build_root'" \
       --customize-hook='mkdir -p "$1/build" "$1/home/builder"' \
       --customize-hook="cp -a '$source_dir' \"\$1/build/\"" \
       --customize-hook="echo 'builder:x:$builder:$builder:package builder:/home/builder:/bin/sh' >>\"\$1/etc/passwd\" && echo 'builder:x:$builder:' >>\"\$1/etc/group\" && chown -R $builder:$builder \"\$1/build\" \"\$1/home/builder\"" \
       --customize-hook="$as_builder DEB_BUILD_OPTIONS='$options' sh -c 'cd /build/tollvane-$version && dpkg-buildpackage -b -us -uc' >'$log' 2>&1" \
       --customize-hook="cp \"\$1\"/build/*.deb \"\$1\"/build/*.changes \"\$1\"/build/*.buildinfo '$out/'" \
       --customize-hook="$as_builder lintian --display-level '>=pedantic' --fail-on error,warning /build/$changes >'$out/lintian-$release.txt' 2>&1" \
       "$release" /dev/null "${release_sources[@]}"; then
  if [ -f "$out/$deb" ]; then
    echo "build-deb: lintian ($release) finds errors or warnings:" >&2
    cat "$out/lintian-$release.txt" >&2
  else
    tail -n 60 "$log" >&2
    echo "build-deb: the build failed; the whole log is in $log" >&2
  fi
  exit 1
fi
# The compiler of each release is held to what the project's own build is: no warnings.
if grep -E '^[^ ]+:[0-9]+:([0-9]+:)? warning: ' "$log" >"$work/warnings"; then
  echo "build-deb: the compiler of $release warns:" >&2
  cat "$work/warnings" >&2
  exit 1
fi
echo "build-deb: lintian ($release): $(grep -c . "$out/lintian-$release.txt" || true) note(s), no errors or warnings"
sed 's/^/  /' "$out/lintian-$release.txt"
grep -E '^[0-9]+% tests passed|tests failed' "$log" | sed 's/^/build-deb: tests in the build: /' || true
echo "build-deb: $out/$deb (root $((root_made - start)) s, build and lintian $((SECONDS - root_made)) s)"
