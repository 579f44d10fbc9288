#!/usr/bin/env bash
# Further CI checks, run by .ci/run after the Release and sanitizer builds:
#  1. the fuzz targets, built with clang, each run for a minute on its seed
#     corpus (the fixtures, the examples and every input that once failed);
#  2. the end-to-end cases under valgrind memcheck: no invalid access, no
#     leak. They use the Release build that .ci/run made in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${FUZZ_SECONDS:-60}

echo "== fuzz targets, ${fuzz_seconds} s each"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSGML_FUZZ=ON -DSGML_BUILD_TESTS=OFF > /dev/null
cmake --build build-fuzz
for target in document dtd model catalog outcomes; do
  # The corpus grows in the checkout's ignored fuzz/corpus-*/ folders.
  scripts/fuzz.sh "$target" "$fuzz_seconds" > "build-fuzz/$target.log" 2>&1 || {
    tail -n 60 "build-fuzz/$target.log"
    echo "fuzz target $target failed; inputs in fuzz/crashes/" >&2
    exit 1
  }
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "build-fuzz/$target.log" | sed "s/^/$target /"
done

echo "== end-to-end cases under valgrind memcheck"
lint=$(pwd)/build/bin/sgmllint
if [ ! -x "$lint" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build build
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# The cases run the program by the path they are given: a wrapper that
# runs it under memcheck, one log per process.
cat > "$logs/sgmllint" <<WRAP
#!/usr/bin/env bash
exec valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect \
  --errors-for-leak-kinds=definite,indirect --log-file=$logs/memcheck.%p.log "$lint" "\$@"
WRAP
chmod +x "$logs/sgmllint"
passed=0
failed=0
for case in tests/e2e/cases/*/; do
  if tests/e2e/run_case.sh "$logs/sgmllint" "$case" > "$logs/case.out" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED under memcheck: $case"
    cat "$logs/case.out"
  fi
done
# The hostile inputs but the largest, which take minutes under memcheck and
# run under AddressSanitizer in the sanitizer build.
for case in pe-refers-to-itself pe-refers-to-itself-in-dtd declarations-before-a-failed-dtd literal-never-ends nested-model-groups nul-bytes \
            random-bytes cut-off dtd-not-a-file catalog-is-a-fifo long-catalog-line; do
  if tests/e2e/hostile.sh "$logs/sgmllint" "$case" > "$logs/case.out" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED under memcheck: hostile $case"
    cat "$logs/case.out"
  fi
done
for log in "$logs"/memcheck.*.log; do
  [ -s "$log" ] || continue
  failed=$((failed + 1))
  echo "memcheck reported:"
  cat "$log"
done
echo "memcheck: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
