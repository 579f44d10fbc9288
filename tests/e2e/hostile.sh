#!/usr/bin/env bash
# Hostile inputs made at test time (large, binary, FIFOs, sparse files: none
# of them is kept in the repository). Usage:
#   hostile.sh SGMLLINT CASE
# Each case writes a base directory and documents into a fresh temporary
# directory, runs sgmllint there and compares its standard output and exit
# status with what the case expects. With SHOW=1 it prints what it got.
set -u
lint=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
name=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir sgml

# The plug-in next to the program: an instrumented one uses several times
# the memory, so the memory bound holds for plain builds only.
plugin=$(dirname "$lint")/../lib/libsgmlparser.so
instrumented=0
if ldd "$plugin" 2>/dev/null | grep -q -e libasan -e libubsan; then instrumented=1; fi

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

peak_kb=0
# run ARGS...: sgmllint -b . ARGS, output in $work/out, status in $status,
# peak resident memory (polled) in $peak_kb.
run() {
  "$lint" -b . "$@" > out 2> err &
  local pid=$! hwm
  peak_kb=0
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
    if [ -n "$hwm" ] && [ "$hwm" -gt "$peak_kb" ]; then peak_kb=$hwm; fi
    sleep 0.2
  done
  wait "$pid"
  status=$?
  if [ "${SHOW:-0}" = 1 ]; then
    echo "--- status $status, peak ${peak_kb} KB"
    cat out
  fi
}

# expect STATUS: the output must equal standard input.
expect() {
  if ! diff -u - out; then fail "$name: output differs"; fi
  if [ "$status" -ne "$1" ]; then fail "$name: exit status $status, expected $1"; fi
}

# within_memory MB: the run's peak stayed below MB megabytes.
within_memory() {
  if [ "$instrumented" = 0 ] && [ "$peak_kb" -gt $(($1 * 1024)) ]; then
    fail "$name: peak memory ${peak_kb} KB above $1 MB"
  fi
}

# repeat N TEXT: TEXT N times, without a line break.
repeat() {
  local n=$1 text=$2
  head -c $((n * ${#text})) < <(yes -- "$text" | tr -d '\n')
}

doctype() {
  printf '<!DOCTYPE DOC PUBLIC "-//T//DTD Doc//EN">\n'
}
catalog() {
  printf 'PUBLIC "-//T//DTD Doc//EN" doc.dtd\n' > sgml/catalog
}
# The catalog and an external parameter entity "loop" that refers to itself.
looping_entity() {
  printf 'PUBLIC "-//T//DTD Doc//EN" doc.dtd\nPUBLIC "-//T//ENTITIES Loop//EN" loop.ent\n' > sgml/catalog
  printf '<!-- again -->\n%%loop;\n' > sgml/loop.ent
}

case $name in
  pe-refers-to-itself)
    # Directly and through another entity, in the internal subset; the
    # element after the loop must never be declared.
    printf '<!DOCTYPE DOC [ <!ENTITY %% a "%%a;"> %%a; <!ELEMENT DOC - - (#PCDATA)> ]>\n<doc>x</doc>\n' > direct.sgml
    printf '<!DOCTYPE DOC [ <!ENTITY %% a "%%b;"> <!ENTITY %% b "<!-- -->%%a;"> %%a;\n<!ELEMENT DOC - - (#PCDATA)> ]>\n<doc>x</doc>\n' > through.sgml
    run direct.sgml through.sgml
    expect 1 <<'OUT'
direct.sgml:1:40: fatal: Entity "A" nested too deeply, unable to continue.
direct.sgml: fatal: Validation error, unable to validate document.
through.sgml:1:68: fatal: Entity "B" nested too deeply, unable to continue.
through.sgml: fatal: Validation error, unable to validate document.
OUT
    ;;
  pe-refers-to-itself-in-dtd)
    # An external DTD that refers to itself through an external entity.
    looping_entity
    printf '<!ENTITY %% loop PUBLIC "-//T//ENTITIES Loop//EN">\n%%loop;\n<!ELEMENT DOC - - (#PCDATA)>\n' > sgml/doc.dtd
    { doctype; printf '<doc>x</doc>\n'; } > doc.sgml
    run doc.sgml
    expect 1 <<'OUT'
doc.sgml: info: Loading DTD ./sgml/doc.dtd for the first time, please be patient this may take a few minutes.
doc.sgml: fatal: DTD ./sgml/doc.dtd line 2: Entity "LOOP" nested too deeply, unable to continue.
doc.sgml: fatal: Unable to load external file: ./sgml/doc.dtd
doc.sgml:1:11: fatal: No base element "DOC" defined.
doc.sgml: fatal: Validation error, unable to validate document.
OUT
    ;;
  declarations-before-a-failed-dtd)
    # The declarations a DTD makes before its load fails are not used,
    # any more than those after: the load failed as a whole.
    looping_entity
    printf '<!ELEMENT DOC - - (#PCDATA)>\n<!ENTITY %% loop PUBLIC "-//T//ENTITIES Loop//EN">\n%%loop;\n' > sgml/doc.dtd
    { doctype; printf '<doc>x</doc>\n'; } > doc.sgml
    run doc.sgml
    expect 1 <<'OUT'
doc.sgml: info: Loading DTD ./sgml/doc.dtd for the first time, please be patient this may take a few minutes.
doc.sgml: fatal: DTD ./sgml/doc.dtd line 3: Entity "LOOP" nested too deeply, unable to continue.
doc.sgml: fatal: Unable to load external file: ./sgml/doc.dtd
doc.sgml:1:11: fatal: No base element "DOC" defined.
doc.sgml: fatal: Validation error, unable to validate document.
OUT
    ;;
  literal-never-ends)
    printf '<!DOCTYPE DOC [ <!ENTITY %% a "x%%a;"> <!ENTITY %% r "%%a;"> <!ELEMENT DOC - - (#PCDATA)> ]>\n<doc>x</doc>\n' > doc.sgml
    run doc.sgml
    expect 1 <<'OUT'
doc.sgml:1:56: fatal: Entity "A" makes a literal too long, unable to continue.
doc.sgml: fatal: Validation error, unable to validate document.
OUT
    ;;
  nested-elements)
    catalog
    printf '<!ELEMENT DOC - - (DOC*)>\n' > sgml/doc.dtd
    { doctype; repeat 100000 '<doc>'; repeat 100000 '</doc>'; echo; } > doc.sgml
    run doc.sgml
    expect 1 <<'OUT'
doc.sgml: info: Loading DTD ./sgml/doc.dtd for the first time, please be patient this may take a few minutes.
doc.sgml:2:5001: fatal: Elements nested too deeply, unable to continue.
doc.sgml: fatal: Validation error, unable to validate document.
OUT
    ;;
  nested-model-groups)
    catalog
    { printf '<!ELEMENT DOC - - '; repeat 10000 '('; printf '#PCDATA'; repeat 10000 ')'; printf '>\n'; } > sgml/doc.dtd
    { doctype; printf '<doc>x</doc>\n'; } > doc.sgml
    run doc.sgml
    expect 1 <<'OUT'
doc.sgml: info: Loading DTD ./sgml/doc.dtd for the first time, please be patient this may take a few minutes.
doc.sgml: fatal: DTD ./sgml/doc.dtd line 1: Markup nested too deeply, unable to continue.
doc.sgml: fatal: Unable to load external file: ./sgml/doc.dtd
doc.sgml:1:11: fatal: No base element "DOC" defined.
doc.sgml: fatal: Validation error, unable to validate document.
OUT
    ;;
  nul-bytes)
    # The document is read up to its first NUL byte, as is the DTD.
    catalog
    printf '<!ELEMENT DOC - - (P*)>\n<!ELEMENT P - O (#PCDATA)>\0<!ELEMENT LOST - - EMPTY>\n' > sgml/doc.dtd
    { doctype; printf '<doc><p>one\0<lost></doc>\n'; } > doc.sgml
    { doctype; printf '<doc><p>one<lost></lost></doc>\n'; } > lost.sgml
    run doc.sgml lost.sgml
    expect 1 <<'OUT'
doc.sgml: info: Loading DTD ./sgml/doc.dtd for the first time, please be patient this may take a few minutes.
doc.sgml:2:12: warning: Optional end tag "P" missing, assuming end tag.
doc.sgml:2:12: fatal: No close for element "DOC".
lost.sgml:2:12: error: Element "LOST" undefined.
lost.sgml:2:18: error: In content for element "P", end tag for element "LOST" which is not open.
lost.sgml:2:25: warning: Optional end tag "P" missing, assuming end tag.
OUT
    ;;
  random-bytes)
    # Bytes of every value but NUL (which would end the text at once), with
    # and without a document type in front, with random seeds.
    catalog
    printf '<!ELEMENT DOC - - (#PCDATA|P)*>\n<!ELEMENT P - O (#PCDATA)>\n' > sgml/doc.dtd
    for seed in 1 2 3 4; do
      awk -v seed=$seed 'BEGIN { srand(seed); for (i = 0; i < 65536; ++i) printf "%c", 1 + int(rand() * 255) }' > bare$seed.sgml
      { doctype; printf '<doc>'; cat bare$seed.sgml; } > typed$seed.sgml
    done
    run bare?.sgml typed?.sgml --format json
    # Whatever the bytes say, each analysis ends with its result.
    if [ "$status" -gt 1 ]; then fail "$name: exit status $status"; fi
    if [ "$(grep -c '"result": ' out)" -ne 8 ]; then fail "$name: not every file has its result"; fi
    ;;
  cut-off)
    # A comment, a literal and a marked section cut off by the end of the
    # document, and of the DTD.
    catalog
    printf '<!ELEMENT DOC - - (#PCDATA)>\n' > sgml/doc.dtd
    { doctype; printf '<doc>x</doc>\n<!-- never closed'; } > comment.sgml
    { doctype; printf '<doc>x</doc>\n<!ENTITY e "never closed'; } > literal.sgml
    { doctype; printf '<doc>x</doc>\n<![ CDATA [ never closed'; } > marked.sgml
    printf '<!DOCTYPE DOC [ <!ELEMENT DOC - - (#PCDATA)> <!-- never closed' > subset-comment.sgml
    printf '<!DOCTYPE DOC [ <!ELEMENT DOC - - (#PCDATA)> <!ENTITY e "never closed' > subset-literal.sgml
    printf '<!DOCTYPE DOC [ <!ELEMENT DOC - - (#PCDATA)> <![ IGNORE [ never closed' > subset-marked.sgml
    run comment.sgml literal.sgml marked.sgml subset-comment.sgml subset-literal.sgml subset-marked.sgml
    expect 1 <<'OUT'
comment.sgml: info: Loading DTD ./sgml/doc.dtd for the first time, please be patient this may take a few minutes.
comment.sgml: fatal: Invalid SGML syntax, unable to validate document.
comment.sgml: fatal: Validation error, unable to validate document.
literal.sgml:2:13: error: A syntax error occured, the document was not completely parsed.
marked.sgml:2:13: error: A syntax error occured, the document was not completely parsed.
subset-comment.sgml: fatal: Missing !DOCTYPE line, unable to continue.
subset-comment.sgml: fatal: Validation error, unable to validate document.
subset-literal.sgml: fatal: Missing !DOCTYPE line, unable to continue.
subset-literal.sgml: fatal: Validation error, unable to validate document.
subset-marked.sgml: fatal: Missing !DOCTYPE line, unable to continue.
subset-marked.sgml: fatal: Validation error, unable to validate document.
OUT
    ;;
  dtd-not-a-file)
    # A directory, a FIFO (which must not block) and a sparse file above
    # the size limit, as DTDs and as an external parameter entity.
    mkdir sgml/dir.dtd
    mkfifo sgml/fifo.dtd sgml/fifo.ent
    truncate -s 300M sgml/big.dtd sgml/big.ent
    for kind in dir fifo big; do
      printf 'PUBLIC "-//T//DTD %s//EN" %s.dtd\n' "$kind" "$kind" >> sgml/catalog
      printf 'PUBLIC "-//T//ENTITIES %s//EN" %s.ent\n' "$kind" "$kind" >> sgml/catalog
      printf '<!DOCTYPE DOC PUBLIC "-//T//DTD %s//EN">\n<doc>x</doc>\n' "$kind" > "$kind.sgml"
      printf '<!DOCTYPE DOC [ <!ENTITY %% e PUBLIC "-//T//ENTITIES %s//EN"> %%e; <!ELEMENT DOC - - (#PCDATA)> ]>\n<doc>x</doc>\n' \
        "$kind" > "$kind-entity.sgml"
    done
    run dir.sgml fifo.sgml big.sgml dir-entity.sgml fifo-entity.sgml big-entity.sgml
    expect 1 <<'OUT'
dir.sgml: info: Loading DTD ./sgml/dir.dtd for the first time, please be patient this may take a few minutes.
dir.sgml: fatal: Unable to load external file: ./sgml/dir.dtd
dir.sgml:1:11: fatal: No base element "DOC" defined.
dir.sgml: fatal: Validation error, unable to validate document.
fifo.sgml: info: Loading DTD ./sgml/fifo.dtd for the first time, please be patient this may take a few minutes.
fifo.sgml: fatal: Unable to load external file: ./sgml/fifo.dtd
fifo.sgml:1:11: fatal: No base element "DOC" defined.
fifo.sgml: fatal: Validation error, unable to validate document.
big.sgml: info: Loading DTD ./sgml/big.dtd for the first time, please be patient this may take a few minutes.
big.sgml: fatal: Unable to load external file: ./sgml/big.dtd
big.sgml:1:11: fatal: No base element "DOC" defined.
big.sgml: fatal: Validation error, unable to validate document.
dir-entity.sgml:1:63: error: Unable to load external entity reference ""-//T//ENTITIES dir//EN"" corresponding to dir.ent.
fifo-entity.sgml:1:64: error: Unable to load external entity reference ""-//T//ENTITIES fifo//EN"" corresponding to fifo.ent.
big-entity.sgml:1:63: error: Unable to load external entity reference ""-//T//ENTITIES big//EN"" corresponding to big.ent.
OUT
    ;;
  catalog-is-a-fifo)
    # Neither the DTD lookup nor the entity lookup may wait on it.
    mkfifo sgml/catalog
    { doctype; printf '<doc>x</doc>\n'; } > doc.sgml
    printf '<!DOCTYPE DOC [ <!ENTITY %% e PUBLIC "-//T//ENTITIES E//EN"> %%e; <!ELEMENT DOC - - (#PCDATA)> ]>\n<doc>x</doc>\n' > entity.sgml
    run doc.sgml entity.sgml
    expect 1 <<'OUT'
doc.sgml: fatal: Document has unsupported document type definition in !DOCTYPE line, unable to continue.
doc.sgml: fatal: Validation error, unable to validate document.
entity.sgml:1:61: error: Unable to load external entity reference ""-//T//ENTITIES E//EN"" corresponding to .
OUT
    ;;
  long-catalog-line)
    # Only the first characters of a long line take part: the rest is
    # neither matched nor read as a line of its own.
    { repeat 10000 'x'; printf 'PUBLIC "-//T//DTD Lost//EN" lost.dtd\n'; } > sgml/catalog
    { printf 'PUBLIC "-//T//DTD Doc//EN" doc.dtd '; repeat 10000 ' '; printf 'trailing\n'; } >> sgml/catalog
    printf '<!ELEMENT DOC - - (#PCDATA)>\n' > sgml/doc.dtd
    cp sgml/doc.dtd sgml/lost.dtd
    { doctype; printf '<doc>x</doc>\n'; } > doc.sgml
    printf '<!DOCTYPE DOC PUBLIC "-//T//DTD Lost//EN">\n<doc>x</doc>\n' > lost.sgml
    printf '<!DOCTYPE DOC [ <!ENTITY %% e PUBLIC "-//T//DTD Doc//EN"> %%e; ]>\n<doc>x</doc>\n' > entity.sgml
    run doc.sgml lost.sgml entity.sgml
    expect 1 <<'OUT'
doc.sgml: info: Loading DTD ./sgml/doc.dtd for the first time, please be patient this may take a few minutes.
lost.sgml: fatal: Document has unsupported document type definition in !DOCTYPE line, unable to continue.
lost.sgml: fatal: Validation error, unable to validate document.
OUT
    ;;
  ten-megabytes-of-lt)
    # Every "<" is a node of its own, and costs a dozen on the way: the
    # parse counts twelve nodes a byte, within what it may count for each
    # byte of its input, and holds few of them at once.
    catalog
    printf '<!ELEMENT DOC - - (#PCDATA)>\n' > sgml/doc.dtd
    { doctype; printf '<doc>'; repeat $((10 << 20)) '<'; printf '</doc>\n'; } > doc.sgml
    run doc.sgml
    expect 0 <<'OUT'
doc.sgml: info: Loading DTD ./sgml/doc.dtd for the first time, please be patient this may take a few minutes.
OUT
    within_memory 2048
    ;;
  thirty-megabytes-of-paragraphs)
    # Ordinary markup, far more of it than a parse may hold at once: the
    # instance is let go of as it is validated.
    catalog
    printf '<!ELEMENT DOC - - (P*)>\n<!ELEMENT P - O (#PCDATA)>\n' > sgml/doc.dtd
    { doctype; printf '<doc>\n'; repeat $((2 << 20)) '<p>Some text.</p>'; printf '</doc>\n'; } > doc.sgml
    run doc.sgml
    expect 0 <<'OUT'
doc.sgml: info: Loading DTD ./sgml/doc.dtd for the first time, please be patient this may take a few minutes.
OUT
    within_memory 2048
    ;;
  declaration-too-large-to-hold)
    # One declaration is held whole until it ends: a model group of six
    # million names stops at the limit on the nodes a parse holds.
    catalog
    { printf '<!ELEMENT DOC - - (A'; repeat $((6 << 20)) '|A'; printf ')>\n<!ELEMENT A - - (#PCDATA)>\n'; } > sgml/doc.dtd
    { doctype; printf '<doc></doc>\n'; } > doc.sgml
    run doc.sgml
    expect 1 <<'OUT'
doc.sgml: info: Loading DTD ./sgml/doc.dtd for the first time, please be patient this may take a few minutes.
doc.sgml: fatal: DTD ./sgml/doc.dtd line 1: Document too large to analyse, unable to continue.
doc.sgml: fatal: Unable to load external file: ./sgml/doc.dtd
doc.sgml:1:11: fatal: No base element "DOC" defined.
doc.sgml: fatal: Validation error, unable to validate document.
OUT
    within_memory 2048
    ;;
  fifty-megabytes-of-letters)
    catalog
    printf '<!ELEMENT DOC - - (#PCDATA)>\n' > sgml/doc.dtd
    { doctype; printf '<doc>'; repeat $((50 << 20)) 'a'; printf '</doc>\n'; } > doc.sgml
    run doc.sgml
    expect 0 <<'OUT'
doc.sgml: info: Loading DTD ./sgml/doc.dtd for the first time, please be patient this may take a few minutes.
OUT
    within_memory 2048
    ;;
  *)
    echo "unknown case: $name"
    exit 2
    ;;
esac
exit $failed
