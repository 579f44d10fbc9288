#!/usr/bin/env bash
# The training run of the profile-guided build (see SGML_PGO in
# CMakeLists.txt): analyses documents with an instrumented sgmllint so that
# the compiler learns which paths of the plug-in are hot. What it runs is
# what users run most: large and small documents with omitted tags,
# attributes and entity references, DTDs loaded and served from the cache,
# messages in text and JSON, one processor and two.
#
# Usage: scripts/pgo-train.sh SGMLLINT WORKDIR
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LINT=$1
WORK=$2
rm -rf "$WORK" && mkdir -p "$WORK/small"

report() { awk -v size="$1" -v seed="$2" -f "$ROOT/scripts/report.awk"; }
report 1000000 1 > "$WORK/large.sgml"
small=()
for i in $(seq 1 40); do
  report 4000 "$i" > "$WORK/small/doc$i.sgml"
  small+=("$WORK/small/doc$i.sgml")
done

# Documents with errors are part of the training, so status 1 is expected;
# anything else (a usage error, a crash) fails the build.
run() {
  local status=0
  "$LINT" "$@" > /dev/null 2>&1 || status=$?
  if [ "$status" -gt 1 ]; then
    echo "pgo-train.sh: sgmllint $* exited with status $status" >&2
    exit 1
  fi
}

examples=("$ROOT"/examples/*.sgml)
run -b "$ROOT/examples" "${examples[@]}"
run -f json -b "$ROOT/examples" "${examples[@]}"
run -q -b "$ROOT/examples" "$WORK/large.sgml"
run -b "$ROOT/examples" "${small[@]}"
run -q -j 2 -b "$ROOT/examples" "${small[@]}"
