#!/usr/bin/env bash
# Fills fuzz/corpus-TARGET/ with seed inputs taken from the test fixtures and
# examples (copied, never kept in the repository twice), plus a few small
# hand-made seeds for the fuzz base directory's DTD. Usage:
#   scripts/fuzz-seeds.sh [TARGET...]     (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(document dtd model catalog outcomes)

# copy DEST FILE...: each file under a name made of its path, so that files
# of one name in several folders stay apart.
copy() {
  local dest=$1
  shift
  local f
  for f in "$@"; do
    [ -f "$f" ] || continue
    cp "$f" "$dest/$(echo "$f" | tr '/' '_')"
  done
}

for target in "${targets[@]}"; do
  dir=fuzz/corpus-$target
  mkdir -p "$dir"
  case $target in
    document)
      shopt -s nullglob
      copy "$dir" examples/*.sgml tests/e2e/cases/*/*.sgml tests/e2e/cases/*/stdin
      printf '<!DOCTYPE DOC PUBLIC "-//FUZZ//DTD Doc//EN">\n<doc id=d1 kind=b>\n<title>A &ent; and &cd;\n<date>today\n<p align=right ref=d1>text <em>em</em><br>\n<list size=2><item><p>one<note>n</note><item>two</list>\n<tail>x</tail></doc>\n' > "$dir/hand_full"
      printf '<!DOCTYPE DOC SYSTEM "sys.dtd" [\n<!ENTITY %% x "(#PCDATA)">\n<!ELEMENT extra - - %%x;>\n<!ENTITY e SYSTEM "other">\n]>\n<doc><p>a<![ CDATA [ <x> ]]><!-- c --><?pi></doc>\n' > "$dir/hand_subset"
      printf '<!DOCTYPE DOC [ <!ENTITY %% loop PUBLIC "-//FUZZ//ENTITIES Loop//EN"> %%loop; ]><doc></doc>' > "$dir/hand_loop"
      printf '<!DOCTYPE doc [<!ELEMENT doc - - (a+)><!ELEMENT a - O (#PCDATA|a)*>]><doc><a><a/x/<a>y</doc>' > "$dir/hand_internal"
      ;;
    dtd)
      shopt -s nullglob
      copy "$dir" examples/sgml/*.dtd examples/sgml/*.ent tests/e2e/cases/*/sgml/*.dtd tests/e2e/cases/*/sgml/*.ent \
        tests/e2e/cases/*/*.dtd
      printf '<!ENTITY %% symbols PUBLIC "-//FUZZ//ENTITIES Symbols//EN">%%symbols;\n<!ENTITY %% m "(#PCDATA|b)*">\n<!ELEMENT (a|b) - O %%m; +(c) -(d)>\n<!ATTLIST a x (p|q) p y CDATA #FIXED "v" z ENTITIES #IMPLIED>\n<!NOTATION n SYSTEM "n">\n<!SHORTREF s "&#RS;" e>\n<!USEMAP s a>\n<![ IGNORE [ <!ELEMENT i - - ANY> ]]>\n' > "$dir/hand_all"
      ;;
    outcomes)
      # Instances and declarations alike: the target parses each both ways.
      shopt -s nullglob
      copy "$dir" examples/*.sgml examples/sgml/*.dtd tests/e2e/cases/*/*.sgml tests/e2e/cases/*/sgml/*.dtd
      printf '<a><b x=1></b ><a x="1"y=2>&amp;&#65;</<a</a><A X=Y Z>text<!-- c --><![ CDATA [x]]></a>' > "$dir/hand_tags"
      ;;
    model)
      i=0
      for pair in '(A,(B|C)*,D?)|ABBCD' '(A&B?&C)|CAB' '(#PCDATA|EM|BR)*|EMBREM' '((A|B)+,C)|ABABC' '(A,(B?,C?),D)|AD' \
                  '((X)*,(B,(X)*)?)|XXBX' '(A|B&C)|CB' '(TITLE&ISINDEX?&BASE?)|TITLEBASE'; do
        printf '%s\0%s' "${pair%%|*}" "${pair#*|}" > "$dir/hand_$i"
        i=$((i + 1))
      done
      ;;
    catalog)
      shopt -s nullglob
      n=0
      for f in examples/sgml/catalog tests/e2e/cases/*/sgml/catalog; do
        id=$(grep -m1 -o '"[^"]*"' "$f" || echo '"x"')
        { echo "$id"; cat "$f"; } > "$dir/$(echo "$f" | tr '/' '_')"
        n=$((n + 1))
      done
      printf '"-//A//B"\r\nPUBLIC   "-//a//b"   "a b.dtd"  \r\nSYSTEM "x"\n-- c --\n' > "$dir/hand_crlf"
      ;;
    *)
      echo "unknown fuzz target: $target" >&2
      exit 2
      ;;
  esac
  # Inputs that once failed stay in the corpus as seeds.
  if [ -d "tests/fuzz/$target" ]; then copy "$dir" tests/fuzz/"$target"/*; fi
done
