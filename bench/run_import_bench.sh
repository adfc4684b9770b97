#!/usr/bin/env bash
# Times `kestrum-bank import` on an Access bank of 10,000 questions per exam, written by the test
# writer (tests/support/jet4writer.py generate), against mdb-export dumping the same seven tables
# from the same file: the Access reader's own floor. The two take turns, so that a change in the
# machine's load falls on both alike; the table shows medians and quartiles, and the ratio of the
# medians against the target of 1.5.
#
# usage: bench/run_import_bench.sh [BUILD_DIR]       (default: <repository>/build-bench)
# Environment: BENCH_REPETITIONS (default 7), BENCH_QUESTIONS (default 10000 per exam).
# Needs mdbtools (mdb-export) and python3-yaml, as the tests do.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-bench}
repetitions=${BENCH_REPETITIONS:-7}
questions=${BENCH_QUESTIONS:-10000}

generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" >/dev/null
cmake --build "$build" -j2 --target kestrum-bank
tool=$build/tools/bank/kestrum-bank

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Writing an Access bank of $questions questions per exam..."
/usr/bin/python3 "$root/tests/support/jet4writer.py" generate "$questions" "$work/old.mdb"

/usr/bin/python3 - "$tool" "$work" "$repetitions" "$questions" <<'PY'
import os, resource, statistics, subprocess, sys, time

tool, work, repetitions, questions = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
access = os.path.join(work, "old.mdb")
bank = os.path.join(work, "Varnock.mdb")
tables = ["Test Information"] + ["IIS_Exam%d" % n for n in (1, 2, 3)] + ["IIS_Exam%d%d" % (n, n) for n in (1, 2, 3)]


def timed(run):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    run()
    wall = (time.perf_counter() - start) * 1000
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000
    return wall, cpu


def export():
    for table in tables:
        subprocess.run(["mdb-export", access, table], stdout=subprocess.DEVNULL, check=True)


def convert():
    if os.path.exists(bank):
        os.remove(bank)
    # check's findings on a generated bank (10,000 questions, not 58; no exhibit files) go to
    # standard error; they do not stop the import.
    subprocess.run([tool, "import", access, "-o", bank], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)


def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])


export(), convert()  # warm the page cache and the file system for both
load_before = load()
results = {"export": [], "import": []}
for _ in range(repetitions):
    results["export"].append(timed(export))
    results["import"].append(timed(convert))
load_after = load()


def stats(values):
    q = statistics.quantiles(values, n=4) if len(values) > 1 else [values[0]] * 3
    return statistics.median(values), q[0], q[2]


cpu_model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
print()
print(f"Machine: {os.cpu_count()} CPUs, {cpu_model}; load average {load_before} before, {load_after} after")
print(f"Access bank: 3 exams x {questions:,} questions, {os.path.getsize(access) / 2**20:.0f} MiB; "
      f"bank written: {os.path.getsize(bank) / 2**20:.0f} MiB; medians of {repetitions} runs, quartiles in brackets")
print()
print(f"{'':58}{'wall ms':>26}{'CPU ms':>26}")
rows = {}
for key, label in (("export", "mdb-export, the seven tables one after another"),
                   ("import", "kestrum-bank import (read, write, verify, check)")):
    wall = stats([w for w, _ in results[key]])
    cpu = stats([c for _, c in results[key]])
    rows[key] = (wall[0], cpu[0])
    print(f"{label:58}{wall[0]:10.0f} ({wall[1]:.0f}-{wall[2]:.0f}){'':3}{cpu[0]:10.0f} ({cpu[1]:.0f}-{cpu[2]:.0f})")
ratio_wall = rows["import"][0] / rows["export"][0]
ratio_cpu = rows["import"][1] / rows["export"][1]
print()
print(f"import / mdb-export: {ratio_wall:.2f} wall, {ratio_cpu:.2f} CPU "
      f"({'within' if ratio_wall <= 1.5 else 'NOT within'} 1.5)")
PY
