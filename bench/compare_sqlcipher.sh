#!/usr/bin/env bash
# Runs exam 1's score query with the sqlcipher command-line shell on a bank, for comparison with
# the data control's figure. The query is the program's own Jet statement as bench_bank translates
# it to SQLite; the key is the program's password. Each run is a fresh shell process that keys the
# connection, reads the schema (which derives the key), and then times the query alone with
# .timer. As a cross-check the whole process is also timed, less a process that only keys the
# connection and reads the schema.
#
# usage: compare_sqlcipher.sh BANK BENCH_BANK [RUNS]
# Prints "name value" lines: medians over RUNS (default 5) runs, and the query's row count.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BANK BENCH_BANK [RUNS]" >&2
  exit 2
fi
bank=$1
bench=$2
runs=${3:-5}
command -v sqlcipher >/dev/null || { echo "the sqlcipher shell is not installed (apt-get install sqlcipher)" >&2; exit 1; }

sql=$("$bench" --score-sql 1)
password=$("$bench" --password)
key=${password//\'/\'\'}
# The bank's format is SQLCipher 3's, which SQLCipher 4 reads only when told so.
prologue=$(printf "PRAGMA key='%s';\nPRAGMA cipher_compatibility = 3;\nSELECT count(*) FROM sqlite_master;\n" "$key")

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now_ns() { date +%s%N; }

timer_real=()
timer_cpu=()
whole=()
baseline=()
for ((i = 0; i < runs; i++)); do
  start=$(now_ns)
  printf "%s\n" "$prologue" | sqlcipher "$bank" >/dev/null
  baseline+=($(( $(now_ns) - start )))

  start=$(now_ns)
  out=$(printf "%s\n.timer on\n.output /dev/null\n%s;\n" "$prologue" "$sql" | sqlcipher "$bank")
  whole+=($(( $(now_ns) - start )))
  # "Run Time: real 0.123 user 0.100000 sys 0.010000" goes to standard output, not to .output.
  line=$(grep '^Run Time:' <<<"$out" | tail -n 1)
  [ -n "$line" ] || { echo "the shell printed no timing: $out" >&2; exit 1; }
  read -r _ _ _ real _ user _ sys <<<"$line"
  timer_real+=("$(awk -v s="$real" 'BEGIN { printf "%.1f", s * 1000 }')")
  timer_cpu+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.1f", (u + s) * 1000 }')")
done

rows=$(printf "%s\nSELECT count(*) FROM (%s);\n" "$prologue" "$sql" | sqlcipher "$bank" | tail -n 1)
base_ms=$(printf "%s\n" "${baseline[@]}" | median | awk '{ printf "%.1f", $1 / 1e6 }')
whole_ms=$(printf "%s\n" "${whole[@]}" | median | awk '{ printf "%.1f", $1 / 1e6 }')

echo "sqlcipher_timer_real_ms $(printf "%s\n" "${timer_real[@]}" | median)"
echo "sqlcipher_timer_cpu_ms $(printf "%s\n" "${timer_cpu[@]}" | median)"
echo "sqlcipher_process_ms $whole_ms"
echo "sqlcipher_baseline_process_ms $base_ms"
echo "sqlcipher_process_minus_baseline_ms $(awk -v a="$whole_ms" -v b="$base_ms" 'BEGIN { printf "%.1f", a - b }')"
echo "sqlcipher_rows $rows"
