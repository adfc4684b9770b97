#!/usr/bin/env bash
# The AppStream metainfo passes `appstreamcli validate` with nothing above an info even at the
# pedantic level, and the manual pages format without a warning and name the program's version.
set -euo pipefail
metainfo=$1
version=$2
shift 2
failed=0

report=$(appstreamcli validate --no-net --pedantic --no-color "$metainfo" 2>&1) || failed=1
echo "$report"
if grep -E '^[EWP]: ' <<<"$report" >/dev/null; then
  echo "$metainfo: appstreamcli reports more than infos"
  failed=1
fi
grep -q "<release version=\"$version\"" "$metainfo" || { echo "$metainfo: no release $version"; failed=1; }

for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: $warnings"
    failed=1
  fi
  grep -q "^\.TH .* \"Tollvane $version\"" "$page" || { echo "$page: the title line does not name Tollvane $version"; failed=1; }
done
[ "$failed" -eq 0 ] && echo "metadata: ok ($# manual pages)"
exit "$failed"
