#!/usr/bin/env bash
# The bundled bank as it ships: `kestrum-bank check` finds no problem and gives no warning (answers
# guessed by their shape, multi-answer keys, line breaks inside paragraphs, areas, exhibits without
# a text), and no question or exhibit text can be read out of the file without the password.
set -euo pipefail
tool=$1
bank=$2
sources=$3

report=$("$tool" check "$bank") || { echo "$report"; exit 1; }
echo "$report"
if grep -q 'warning:' <<<"$report"; then
  echo "the bundled bank's check warns (see the warnings above)"
  exit 1
fi

# Lines of question text from the sources, long enough not to turn up by chance.
phrases=$(mktemp)
trap 'rm -f "$phrases"' EXIT
{
  grep -hE '^      [A-Za-z]' "$sources"/exam*.yaml
  grep -hE '^  [A-Za-z]' "$sources"/exhibits.yaml
} | sed 's/^ *//' | cut -c1-24 | awk 'length($0) >= 20' | sort -u > "$phrases"
[ -s "$phrases" ] || { echo "no question text found in $sources"; exit 1; }
if strings -n 8 "$bank" | grep -F -f "$phrases" >/dev/null; then
  echo "question or exhibit text can be read in the clear from $bank"
  exit 1
fi
echo "bundled bank: sound and encrypted ($(wc -l < "$phrases") phrases looked for)"
