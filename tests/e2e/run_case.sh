#!/usr/bin/env bash
# Runs one end-to-end case (see CMakeLists.txt). With UPDATE=1 it rewrites the
# expected files from what the program printed instead of comparing.
set -u
lint=$1
dir=$2
cd "$dir" || exit 1
read -r -a args < args
actual=$(mktemp)
trap 'rm -f "$actual" "$actual.f"' EXIT
if [ -f stdin ]; then
  "$lint" "${args[@]}" < stdin > "$actual" 2>/dev/null
else
  "$lint" "${args[@]}" < /dev/null > "$actual" 2>/dev/null
fi
status=$?
# A case may drop lines that legitimately differ between runs of the same
# inputs (each of N processors announces its own first DTD load).
if [ -f filter ]; then
  grep -v -e "$(cat filter)" "$actual" > "$actual.f"
  mv "$actual.f" "$actual"
fi
want_status=0
[ -f status ] && want_status=$(cat status)
if [ "${UPDATE:-0}" = 1 ]; then
  cp "$actual" expected
  if [ "$status" -ne 0 ]; then echo "$status" > status; else rm -f status; fi
  exit 0
fi
ok=1
if ! diff -u expected "$actual"; then ok=0; fi
if [ "$status" -ne "$want_status" ]; then
  echo "exit status $status, expected $want_status"
  ok=0
fi
[ $ok = 1 ]
