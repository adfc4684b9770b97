#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs them.
#
#   fuzz/run.sh corpus                     run every input of each target's corpus once; fails on
#                                          any crash or sanitizer report (CTest runs this)
#   fuzz/run.sh fuzz [SECONDS] [TARGET...] fuzz each target (jetsql, recordsetplan, banksource,
#                                          accessimport) for SECONDS
#                                          (default 600); new inputs go to a scratch folder, not
#                                          to fuzz/corpus; fails when a target finds anything
#
# FUZZ_BUILD_DIR   where to build (default: build-fuzz at the top of the repository)
# FUZZ_SCRATCH_DIR where fuzz mode keeps new inputs and findings (default: /tmp/tollvane-fuzz)
# Exits 77 with a "SKIP:" line when clang or its fuzzer runtime is missing.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
scratch=${FUZZ_SCRATCH_DIR:-/tmp/tollvane-fuzz}
all_targets=(jetsql recordsetplan banksource accessimport)

usage() {
  echo "usage: $0 corpus | fuzz [SECONDS] [TARGET...]   (targets: ${all_targets[*]})" >&2
  exit 2
}
skip() {
  echo "SKIP: $*"
  exit 77
}

mode=${1:-}
case "$mode" in
  corpus) targets=("${all_targets[@]}") ;;
  fuzz)
    seconds=${2:-600}
    [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || usage
    targets=("${@:3}")
    ((${#targets[@]})) || targets=("${all_targets[@]}")
    for t in "${targets[@]}"; do
      [[ " ${all_targets[*]} " == *" $t "* ]] || usage
    done
    ;;
  *) usage ;;
esac

command -v clang >/dev/null && command -v clang++ >/dev/null \
  || skip "clang is not installed (Debian package clang)"
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }' >"$probe/probe.cpp"
clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/log" \
  || skip "clang cannot link -fsanitize=fuzzer,address,undefined (Debian package libclang-rt-NN-dev, NN the version of clang): $(head -n 1 "$probe/log")"

# Readable stack traces where a symbolizer is installed (Debian package llvm).
for s in llvm-symbolizer llvm-symbolizer-14; do
  if command -v "$s" >/dev/null; then
    export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v "$s")}
    break
  fi
done
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
CC=clang CXX=clang++ cmake -S "$here" -B "$build" "${generator[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"

failed=()
for t in "${targets[@]}"; do
  exe="$build/fuzz_$t"
  corpus="$here/corpus/$t"
  dict=()
  # The planner reads the same statements as the translator, so it takes the translator's words.
  words=$t
  [ "$t" = recordsetplan ] && words=jetsql
  [ -f "$here/$words.dict" ] && dict=(-dict="$here/$words.dict")
  if [ "$mode" = corpus ]; then
    echo "== $t: every input of fuzz/corpus/$t once"
    artifacts="$build/artifacts/$t"
    mkdir -p "$artifacts"
    # libFuzzer exits 77 on a crash, the code CTest reads as a skip: the script exits 1 instead.
    if ! "$exe" -runs=0 -timeout=60 -artifact_prefix="$artifacts/" "$corpus"; then
      failed+=("$t")
    fi
  else
    echo "== $t: fuzzing for $seconds s; new inputs in $scratch/$t/corpus"
    artifacts="$scratch/$t/findings-$(date +%Y%m%d-%H%M%S)"
    mkdir -p "$scratch/$t/corpus" "$artifacts"
    # New inputs go to the scratch folder (the first one); the repository's corpus is only read.
    # The sanitizers' bookkeeping grows to about 1 GB in a quarter of an hour: the memory limit is
    # raised above libFuzzer's 2 GB so that a long run does not report that growth as a finding.
    # libmdb, under the Access reader, crashes on damaged files (the import reads in a child
    # process for that reason): that target keeps going after a finding and collects them all.
    keep_going=()
    [ "$t" = accessimport ] && keep_going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 "${dict[@]}" "${keep_going[@]}" \
        -artifact_prefix="$artifacts/" "$scratch/$t/corpus" "$corpus"; then
      failed+=("$t")
    fi
    if compgen -G "$artifacts/*" >/dev/null; then
      echo "== $t: findings (reproduce with: $exe FILE):"
      ls -l "$artifacts"
      [[ " ${failed[*]} " == *" $t "* ]] || failed+=("$t")
    else
      rmdir "$artifacts"
    fi
  fi
done

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "fuzz $mode: all of ${targets[*]} passed"
