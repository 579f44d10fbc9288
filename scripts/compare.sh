#!/usr/bin/env bash
# Times whole runs of sgmllint against OpenSP's onsgmls on the same inputs and
# prints one line per figure:
#   R1  the linuxdoc-tools User's Guide against the linuxdoc DTD, first
#       analysis in a fresh process
#   R2  a ~100 KB document against HTML 4.01 Strict and its entity sets
#   R3  generated 1 MB and 10 MB documents for the bundled report DTD: growth
#       of the time, throughput, and peak memory per input byte
#   R4  200 small documents sharing one DTD: one sgmllint run against one
#       onsgmls process per document
#   R5  the same 200 documents with -j 2 against -j 1, beside the speed-up
#       of two -j 1 processes started together on half of the documents
#       each: the same work in two processes instead of two threads
# Each command runs several times, in turn with the command it is compared
# with; the figures are medians of wall time and of CPU time (user + system),
# the peak resident memory (of one more run, under GNU time), and ratios taken
# pair by pair, whose median is given, so that a comparison holds when the
# machine's speed drifts.
#
# Usage: scripts/compare.sh [--build DIR] [--runs N] [--work DIR] [--keep]
#                           [--callgrind]
#   --build DIR   build directory holding bin/sgmllint (default: build)
#   --runs N      runs per command (default 5; R5 takes three times as many)
#   --work DIR    where inputs and catalogs go (default: a fresh temporary
#                 directory, removed afterwards unless --keep)
#   --callgrind   also count instructions for R1 and the 1 MB input of R3
#                 under callgrind (needs valgrind)
#
# What it needs from Debian (installed with apt-get when missing): opensp,
# linuxdoc-tools, w3c-sgml-lib, sgml-data (the ISO entity sets the linuxdoc
# DTD names) and time (GNU time, for peak memory).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=build
RUNS=5
WORK=
KEEP=0
CALLGRIND=0

while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --work) WORK=$2; shift 2 ;;
    --keep) KEEP=1; shift ;;
    --callgrind) CALLGRIND=1; shift ;;
    -h|--help) sed -n '2,31p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

# A run of R5 lasts some tens of milliseconds, within which this machine's
# own changes of speed reach a tenth of it: three times as many pairs, so that
# the median ratio settles (they cost seconds in all).
R5_RUNS=$((3 * RUNS))

case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
SGMLLINT="$BUILD/bin/sgmllint"
if [ ! -x "$SGMLLINT" ]; then
  echo "compare.sh: $SGMLLINT not found; build first (cmake -DCMAKE_BUILD_TYPE=Release)" >&2
  exit 2
fi
if [ ! -f "$ROOT/examples/sgml/report.dtd" ]; then
  echo "compare.sh: $ROOT/examples/sgml/report.dtd not found" >&2
  exit 2
fi

# --- Packages ---------------------------------------------------------------

install_missing() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing ${missing[*]}" >&2
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
}

packages=(opensp linuxdoc-tools w3c-sgml-lib sgml-data time)
[ "$CALLGRIND" -eq 1 ] && packages+=(valgrind)
install_missing "${packages[@]}"

GNUTIME=/usr/bin/time
GUIDE=/usr/share/doc/linuxdoc-tools/guide.sgml.gz
LINUXDOC_DTD=/usr/share/sgml/dtd/linuxdoc96.dtd
ISOENT=/usr/share/sgml/dtd/isoent
ISO=/usr/share/sgml/entities/sgml-iso-entities-8879.1986
HTML=/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-html401-19991224
HTML_DECL=/usr/share/xml/w3c-sgml-lib/schema/dtd/sgml.dcl
for f in "$GUIDE" "$LINUXDOC_DTD" "$ISOENT" "$ISO/ISOlat1.ent" "$HTML/strict.dtd" "$HTML_DECL"; do
  [ -e "$f" ] || { echo "compare.sh: $f is missing after installing the packages" >&2; exit 2; }
done

# --- Work directory and catalogs --------------------------------------------

if [ -z "$WORK" ]; then
  WORK=$(mktemp -d /tmp/sgml-compare-XXXXXX)
  [ "$KEEP" -eq 1 ] || trap 'rm -rf "$WORK"' EXIT
fi
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
BASE="$WORK/base"          # sgmllint's base directory: BASE/sgml/catalog
SGML="$BASE/sgml"
OSP="$WORK/onsgmls.catalog"  # the SGML Open catalog for onsgmls
rm -rf "$SGML" && mkdir -p "$SGML"

# Our catalog names files relative to its own directory, so the files are
# linked in, never copied.
link() { ln -sf "$1" "$SGML/${2:-$(basename "$1")}"; }
link "$LINUXDOC_DTD" linuxdoc.dtd
link "$ISOENT"
for f in "$ISO"/ISO*.ent; do link "$f"; done
for f in strict.dtd HTMLlat1.ent HTMLsymbol.ent HTMLspecial.ent; do link "$HTML/$f"; done
cp "$ROOT"/examples/sgml/*.dtd "$ROOT"/examples/sgml/*.ent "$SGML/"

iso_public() {  # the ISO entity sets of 8879:1986, as PUBLIC lines with FILE
  grep -E '^PUBLIC "ISO 8879:1986//ENTITIES' "$ISO/catalog" | grep -v '//HTML"' |
    sed -E 's/^PUBLIC[[:space:]]+("[^"]*")[[:space:]]+([^[:space:]]+).*/\1 \2/'
}

{
  echo '-- Written by scripts/compare.sh: PUBLIC or SYSTEM, the identifier as documents write it, a file here. --'
  echo 'PUBLIC "-//LinuxDoc//DTD LinuxDoc 96//EN" linuxdoc.dtd'
  echo 'SYSTEM "isoent" isoent'
  iso_public | while read -r line; do echo "PUBLIC $line"; done
  echo 'PUBLIC "-//W3C//DTD HTML 4.01//EN" strict.dtd'
  echo 'PUBLIC "-//W3C//ENTITIES Latin1//EN//HTML" HTMLlat1.ent'
  echo 'PUBLIC "-//W3C//ENTITIES Symbols//EN//HTML" HTMLsymbol.ent'
  echo 'PUBLIC "-//W3C//ENTITIES Special//EN//HTML" HTMLspecial.ent'
  grep -E '^(PUBLIC|SYSTEM)' "$ROOT/examples/sgml/catalog"
} > "$SGML/catalog"

{
  echo "PUBLIC \"-//LinuxDoc//DTD LinuxDoc 96//EN\" \"$LINUXDOC_DTD\""
  echo "SYSTEM \"isoent\" \"$ISOENT\""
  iso_public | while read -r id file; do echo "PUBLIC $id \"$ISO/$file\""; done
  echo "PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"$HTML/strict.dtd\""
  echo "PUBLIC \"-//W3C//ENTITIES Latin1//EN//HTML\" \"$HTML/HTMLlat1.ent\""
  echo "PUBLIC \"-//W3C//ENTITIES Symbols//EN//HTML\" \"$HTML/HTMLsymbol.ent\""
  echo "PUBLIC \"-//W3C//ENTITIES Special//EN//HTML\" \"$HTML/HTMLspecial.ent\""
  grep -E '^(PUBLIC|SYSTEM)' "$ROOT/examples/sgml/catalog" |
    sed -E "s|^(PUBLIC\|SYSTEM)[[:space:]]+(\"[^\"]*\")[[:space:]]+(.*)$|\1 \2 \"$SGML/\3\"|"
} > "$OSP"

# --- Inputs -----------------------------------------------------------------

# R1: the guide as shipped says "<!doctype linuxdoc system>"; both tools are
# given the DTD through the catalog instead (the guide quotes that line again
# later as an example, which stays as it is).
zcat "$GUIDE" |
  sed '0,/<!doctype linuxdoc system>/s||<!DOCTYPE linuxdoc PUBLIC "-//LinuxDoc//DTD LinuxDoc 96//EN">|' \
  > "$WORK/guide.sgml"

# R2: HTML 4.01 Strict with omitted end tags, attributes and entity references.
awk -v size=100000 'BEGIN {
  srand(11); n = split("alpha beta gamma delta epsilon zeta theta iota kappa lambda sigma omega", w, " ");
  print "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">";
  print "<html lang=en>\n<head>\n<title>Generated page</title>";
  print "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">\n</head>\n<body>";
  total = 200;
  for (i = 1; total < size; i++) {
    s = sprintf("<h2 id=h%d class=\"section\">Part %d &mdash; caf&eacute;</h2>\n", i, i);
    for (p = 0; p < 4; p++) {
      s = s "<p class=text>";
      for (k = 0; k < 16; k++) s = s w[1 + int(rand() * n)] " ";
      s = s "<em>note</em> &amp; <a href=\"#h" i "\">back</a>&nbsp;&copy;\n";
    }
    s = s "<ul>\n<li>First &lt; second\n<li>Second <strong>item</strong>\n</ul>\n";
    s = s "<table summary=\"figures\">\n<tr><th>Key<th>Value\n<tr><td>" i "<td>&plusmn;1\n</table>\n";
    printf "%s", s; total += length(s);
  }
  print "</body>\n</html>";
}' > "$WORK/page.html"

# R3, R4, R5: reports for the bundled report DTD, with omitted end tags,
# attributes and general entity references.
report() {  # report SIZE SEED > FILE
  awk -v size="$1" -v seed="$2" -f "$ROOT/scripts/report.awk"
}
report 1000000 1 > "$WORK/r1m.sgml"
report 10000000 1 > "$WORK/r10m.sgml"
report 300 1 > "$WORK/tiny.sgml"
mkdir -p "$WORK/small"
SMALL=()
for i in $(seq -w 1 200); do
  report 4000 "$i" > "$WORK/small/doc$i.sgml"
  SMALL+=("$WORK/small/doc$i.sgml")
done

# --- Measuring --------------------------------------------------------------

cd "$WORK"

# run_once CMD... : runs CMD once; sets W (wall), C (user + system) in
# seconds.
# Wall time is read from the shell's microsecond clock around the command
# itself: a wrapper's own start (GNU time takes about a millisecond to start
# on a virtual machine) would be counted in every figure and pull every
# ratio towards 1. The peak resident set needs GNU time, so it is taken from
# a run of its own (see run_peak).
run_once() {
  local u s start end TIMEFORMAT='%3U %3S'
  start=$EPOCHREALTIME
  { time "$@" >/dev/null 2>&1; } 2>"$WORK/.time" || true
  end=$EPOCHREALTIME
  read -r u s < "$WORK/.time"
  W=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
  C=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.3f", u + s }')
}

# run_peak CMD... : the peak resident set of one run of CMD, in KB, in M.
run_peak() {
  "$GNUTIME" -f '%M' -o "$WORK/.peak" "$@" >/dev/null 2>&1 || true
  M=$(tail -1 "$WORK/.peak")
}

median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# run_n N CMD... : runs CMD N times; sets WALL, CPU (medians, seconds) and
# PEAK (peak resident set of one more run, KB).
run_n() {
  local n=$1; shift
  local walls=() cpus=() i
  for ((i = 0; i < n; i++)); do
    run_once "$@"
    walls+=("$W") cpus+=("$C")
  done
  run_peak "$@"
  WALL=$(median "${walls[@]}") CPU=$(median "${cpus[@]}") PEAK=$M
}

# run_pairs N A B [C D] : runs the commands in the arrays named A and B in
# turn, A B A B ..., N times each; sets A_WALL, A_CPU, A_PEAK and B_WALL,
# B_CPU, B_PEAK as run_n does, and PAIR, the median of the N ratios A wall /
# B wall. Ratios taken pair by pair hold when the machine's speed drifts
# during the runs, which medians taken apart do not. With C and D, a pair of
# them follows each pair of A and B, and PAIR2 is the median of their ratios:
# two figures meant to be read against each other are then taken over the
# same stretch of the machine's changes of speed.
run_pairs() {
  local n=$1
  local -n a=$2 b=$3
  local aw=() ac=() bw=() bc=() ratios=() ratios2=() ap bp cw i
  [ $# -lt 5 ] || local -n c=$4 d=$5
  for ((i = 0; i < n; i++)); do
    run_once "${a[@]}"; aw+=("$W") ac+=("$C")
    run_once "${b[@]}"; bw+=("$W") bc+=("$C")
    ratios+=("$(ratio "${aw[i]}" "$W")")
    if [ $# -ge 5 ]; then
      run_once "${c[@]}"; cw=$W
      run_once "${d[@]}"; ratios2+=("$(ratio "$cw" "$W")")
    fi
  done
  [ $# -lt 5 ] || PAIR2=$(median "${ratios2[@]}")
  run_peak "${a[@]}"; ap=$M
  run_peak "${b[@]}"; bp=$M
  A_WALL=$(median "${aw[@]}") A_CPU=$(median "${ac[@]}") A_PEAK=$ap
  B_WALL=$(median "${bw[@]}") B_CPU=$(median "${bc[@]}") B_PEAK=$bp
  PAIR=$(median "${ratios[@]}")
}

# A loop of one onsgmls process per document, timed as one command.
onsgmls_each() { local f; for f in "$@"; do onsgmls -s -c "$OSP" "$f" >/dev/null 2>&1 || true; done; }
export -f onsgmls_each
export OSP

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f MB", k / 1024 }'; }
messages() {  # messages FILE [SGML declaration]: errors each tool reports
  local ours theirs
  ours=$("$SGMLLINT" -q -b "$BASE" "$1" 2>/dev/null | wc -l)
  theirs=$(onsgmls -s -c "$OSP" ${2:+"$2"} "$1" 2>&1 | grep -c ':E:' || true)
  echo "errors: sgmllint $ours, onsgmls $theirs"
}
line() {  # the figures of the last pairs of sgmllint (S_*) and onsgmls (O_*) runs
  printf 'sgmllint %ss wall %ss cpu %s | onsgmls %ss wall %ss cpu %s | ratio %s' \
    "$S_WALL" "$S_CPU" "$(mb "$S_PEAK")" "$O_WALL" "$O_CPU" "$(mb "$O_PEAK")" "$PAIR"
}
pairs_vs_onsgmls() {  # pairs_vs_onsgmls A B: sgmllint's command in A, onsgmls's in B (array names)
  run_pairs "$RUNS" "$1" "$2"
  S_WALL=$A_WALL S_CPU=$A_CPU S_PEAK=$A_PEAK O_WALL=$B_WALL O_CPU=$B_CPU O_PEAK=$B_PEAK
}
both() {  # both FILE [SGML declaration]: times sgmllint and onsgmls on FILE
  local ours=("$SGMLLINT" -q -b "$BASE" "$1") theirs=(onsgmls -s -c "$OSP" ${2:+"$2"} "$1")
  pairs_vs_onsgmls ours theirs
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
  "$(awk '/MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo), $(uname -sr);" \
  "onsgmls $(onsgmls --version 2>&1 | head -1 | awk '{ print $NF }'); $RUNS runs per command (R5: $R5_RUNS), medians"

both guide.sgml
echo "R1 linuxdoc guide ($(($(wc -c < guide.sgml) / 1024)) KB, fresh process): $(line) (target <= 1; $(messages guide.sgml))"

# onsgmls reads HTML with the SGML declaration written for it.
both page.html "$HTML_DECL"
echo "R2 HTML 4.01 Strict ($(($(wc -c < page.html) / 1024)) KB): $(line) (target <= 1; $(messages page.html "$HTML_DECL"))"

run_n 1 "$SGMLLINT" -q -b "$BASE" tiny.sgml; FLOOR=$PEAK
both r1m.sgml
echo "R3 report 1 MB: $(line) ($(messages r1m.sgml))"
both r10m.sgml
size10=$(wc -c < r10m.sgml)
echo "R3 report 10 MB: $(line) ($(messages r10m.sgml))"
S10=$S_WALL O10=$O_WALL S10_PEAK=$S_PEAK R3_10_PAIR=$PAIR
# Growth: each tool's 10 MB run against its 1 MB run, pair by pair like every
# other ratio here. The two medians above are taken a minute apart, and a
# change of the machine's speed between them went whole into their quotient
# (12.97 for sgmllint and 11.76 for onsgmls in one run).
S_10=("$SGMLLINT" -q -b "$BASE" r10m.sgml) S_1=("$SGMLLINT" -q -b "$BASE" r1m.sgml)
O_10=(onsgmls -s -c "$OSP" r10m.sgml) O_1=(onsgmls -s -c "$OSP" r1m.sgml)
run_pairs "$RUNS" S_10 S_1; S_GROWTH=$PAIR
run_pairs "$RUNS" O_10 O_1; O_GROWTH=$PAIR
echo "R3 growth 10 MB / 1 MB: sgmllint $S_GROWTH (target <= 11), onsgmls $O_GROWTH"
# The target is judged on the pairs, as R1 to R4 are: the two medians are of
# the same runs, but on a machine whose speed drifts during them their
# quotient can fall on the other side of 1 from every pair's (30.82 MB/s
# against 31.89 in one run whose pairs gave sgmllint 0.95 of onsgmls's time).
echo "R3 throughput 10 MB: sgmllint $(awk -v b="$size10" -v t="$S10" 'BEGIN { printf "%.2f", b / 1e6 / t }') MB/s," \
  "onsgmls $(awk -v b="$size10" -v t="$O10" 'BEGIN { printf "%.2f", b / 1e6 / t }') MB/s;" \
  "sgmllint's over onsgmls's, pair by pair: $(ratio 1 "$R3_10_PAIR") (target >= 1)"
echo "R3 memory 10 MB: peak $(mb "$S10_PEAK") over a floor of $(mb "$FLOOR"):" \
  "$(awk -v p="$S10_PEAK" -v f="$FLOOR" -v b="$size10" 'BEGIN { printf "%.1f", (p - f) * 1024 / b }') bytes per input byte (target <= 8)"

ONE=("$SGMLLINT" -q -b "$BASE" "${SMALL[@]}")
EACH=(bash -c 'onsgmls_each "$@"' _ "${SMALL[@]}")
TWO=("$SGMLLINT" -q -j 2 -b "$BASE" "${SMALL[@]}")
pairs_vs_onsgmls ONE EACH
echo "R4 200 documents, one DTD: $(line) (target <= 0.2)"
# A shared virtual machine may not run its two processors at full speed at
# once. Two -j 1 processes started together, each on half of the documents,
# do what -j 2 does in processes that share nothing: their speed-up shows
# whether R5 falls short of the target or of the machine. (Two processes each
# on all the documents, measured here before, spread the fixed cost of a
# process over twice the work and so overstate what a second processor can
# give a run of this length: within one hour they came out 0.03 to 0.21
# above R5, and the split 0.04 to 0.20 below it.) Its runs alternate with
# R5's, so that both figures see the same changes of the machine's speed;
# both of its commands start through the same shell.
HALF=$((${#SMALL[@]} / 2))
ALONE=(bash -c '"$@"; wait' _ "${ONE[@]}")
SPLIT=(bash -c 'n=$1 lint=$2 base=$3; shift 3
  "$lint" -q -b "$base" "${@:1:n}" & "$lint" -q -b "$base" "${@:n+1}"; wait' _ "$HALF" "$SGMLLINT" "$BASE" "${SMALL[@]}")
run_pairs "$R5_RUNS" ONE TWO ALONE SPLIT
echo "R5 200 documents: -j 1 ${A_WALL}s wall, -j 2 ${B_WALL}s wall ${B_CPU}s cpu $(mb "$B_PEAK") | speed-up $PAIR (target >= 1.7);" \
  "two -j 1 processes on $HALF documents each: speed-up $PAIR2 (the same work in processes)"

if [ "$CALLGRIND" -eq 1 ]; then
  count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$SGMLLINT" -q -b "$BASE" "$1" 2>&1 >/dev/null |
      sed -n 's/.*Collected : //p'
  }
  echo "callgrind instructions: R1 $(count guide.sgml), R3 1 MB $(count r1m.sgml)"
else
  echo "callgrind instructions: run with --callgrind to count them for R1 and R3 (1 MB)"
fi
