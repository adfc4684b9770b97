#!/usr/bin/env bash
# The Access import and the conversion in place on a FAT file system, as on a USB stick: it makes
# no hard links, nor renames that refuse to replace. The file system is made with mkfs.vfat and
# mounted with fusefat, which needs no kernel module but /dev/fuse. Skipped (77) where that is
# missing.
#   test_vfat.sh KESTRUM_BANK CONVERTBANK JET4WRITER PYTHON
set -euo pipefail
bank=$1 convert=$2 writer=$3 python=$4

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
command -v mkfs.vfat >/dev/null || skip "mkfs.vfat is not installed (Debian package dosfstools)"
command -v fusefat >/dev/null || skip "fusefat is not installed (Debian package fusefat)"
[ -w /dev/fuse ] || skip "/dev/fuse cannot be used here"

work=$(mktemp -d)
stick="$work/stick"
cleanup() {
  fusermount -u "$stick" 2>/dev/null || umount "$stick" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$stick"
truncate -s 32M "$work/stick.img"
mkfs.vfat "$work/stick.img" >/dev/null
fusefat -o rw+ "$work/stick.img" "$stick" >/dev/null 2>&1 || skip "fusefat cannot mount here"
names() { (cd "$1" && LC_ALL=C ls -A | tr '\n' ' '); }

"$python" "$writer" generate 6 "$work/old.mdb"
cp "$work/old.mdb" "$stick/old.mdb"

# The import: the new bank beside the Access file, which stays as it was, and nothing else.
"$bank" import "$stick/old.mdb" -o "$stick/Varnock.mdb" || fail "the import failed"
cmp -s "$work/old.mdb" "$stick/old.mdb" || fail "the Access file changed"
[ "$(names "$stick")" = "Varnock.mdb old.mdb " ] || fail "left on the stick: $(names "$stick")"
"$bank" export "$stick/Varnock.mdb" -o "$work/imported" >/dev/null || fail "the imported bank cannot be read"

# The conversion in place: the original kept as a copy, the new bank under its name.
mkdir "$stick/conv"
cp "$work/old.mdb" "$stick/conv/Varnock.mdb"
"$convert" "$stick/conv/Varnock.mdb" || fail "the conversion failed"
cmp -s "$work/old.mdb" "$stick/conv/Varnock-access.mdb" || fail "the original was not kept as it was"
[ "$(names "$stick/conv")" = "Varnock-access.mdb Varnock.mdb " ] || fail "left on the stick: $(names "$stick/conv")"
"$bank" export "$stick/conv/Varnock.mdb" -o "$work/converted" >/dev/null || fail "the converted bank cannot be read"
echo "PASS: import and conversion on FAT"
