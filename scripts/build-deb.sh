#!/usr/bin/env bash
# Builds the Debian package tollvane_VERSION_ARCH.deb with dpkg-buildpackage and checks it with
# lintian. The files git tracks are copied, as they stand in the working tree, into a temporary
# folder and built there; the package, its .changes and .buildinfo and the build log land in
# OUT_DIR (default: build/package). Nothing else is written outside the temporary folder.
#
#     scripts/build-deb.sh [OUT_DIR]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(mkdir -p "${1:-$root/build/package}" && cd "${1:-$root/build/package}" && pwd)

for tool in dpkg-buildpackage dh lintian git; do
  command -v "$tool" >/dev/null || { echo "build-deb: $tool is missing (./scripts/setup.sh build installs it)" >&2; exit 1; }
done

# The version is set once, in CMakeLists.txt; the changelog's upstream version must agree.
version=$(sed -n 's/^project(Tollvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
debian_version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
if [ "${debian_version%-*}" != "$version" ]; then
  echo "build-deb: debian/changelog is at $debian_version but CMakeLists.txt at $version" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_dir="$work/tollvane-$version"
mkdir "$source_dir"
# Tracked files as they are in the working tree (changes not yet committed included).
git -C "$root" ls-files -z | while IFS= read -r -d '' file; do
  [ -e "$root/$file" ] || [ -L "$root/$file" ] && printf '%s\0' "$file"
done | tar -C "$root" --null -T - -cf - | tar -C "$source_dir" -xf -

arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb="tollvane_${debian_version}_${arch}.deb"
changes="tollvane_${debian_version}_${arch}.changes"
log="$out/build.log"
rm -f "$out"/tollvane_* "$out"/tollvane-dbgsym_*
echo "build-deb: building $deb (log: $log)"
start=$SECONDS
if ! (cd "$source_dir" && DEB_BUILD_OPTIONS="nocheck noddebs parallel=$(nproc)" \
        dpkg-buildpackage -b -us -uc) >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "build-deb: dpkg-buildpackage failed; the whole log is in $log" >&2
  exit 1
fi
echo "build-deb: built in $((SECONDS - start)) s"
cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out"/

# Errors and warnings fail the build; infos and pedantic hints are shown.
echo "build-deb: lintian $changes"
lintian --info --display-level '>=pedantic' --fail-on error,warning "$out/$changes"
echo "build-deb: overridden, with the reasons (debian/tollvane.lintian-overrides):"
sed 's/^/  /' "$root/debian/tollvane.lintian-overrides"
echo "build-deb: $out/$deb"
