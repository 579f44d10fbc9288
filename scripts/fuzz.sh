#!/usr/bin/env bash
# Runs one fuzz target for a while on its corpus and keeps what it finds:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is document, dtd, model, catalog or outcomes. The targets are built with clang
# in build-fuzz/ unless FUZZ_BUILD names another build directory. New
# crashing, leaking or hanging inputs are kept as files in fuzz/crashes/;
# the corpus grows in fuzz/corpus-TARGET/. Exit status 1 when something was
# found.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
build=${FUZZ_BUILD:-build-fuzz}

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSGML_FUZZ=ON -DSGML_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j1 --target "${target}_fuzzer"

scripts/fuzz-seeds.sh "$target"
mkdir -p fuzz/crashes
corpus=fuzz/corpus-$target
# Leaks are findings too; a single input that runs for seconds is a hang.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
before=$(ls fuzz/crashes | wc -l)
set +e
"$build/bin/${target}_fuzzer" "$corpus" \
  -dict=fuzz/sgml.dict -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="fuzz/crashes/${target}-" "$@"
status=$?
set -e
after=$(ls fuzz/crashes | wc -l)
if [ "$after" -gt "$before" ] || [ $status -ne 0 ]; then
  echo "fuzz.sh: $target found something (status $status); inputs in fuzz/crashes/" >&2
  exit 1
fi
echo "fuzz.sh: $target ran $seconds s with no finding"
