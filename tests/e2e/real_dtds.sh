#!/usr/bin/env bash
# Real DTDs from Debian packages, reached through a catalog written here:
# the linuxdoc DTD with the ISO entity sets (linuxdoc-tools, sgml-data) on
# the linuxdoc-tools User's Guide, and HTML 4.01 Strict with its entity sets
# (w3c-sgml-lib) on a page of our own with three deliberate mistakes.
# Usage: real_dtds.sh SGMLLINT. Exit status 77 (skipped) when the packages
# are not installed.
set -u
lint=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
GUIDE=/usr/share/doc/linuxdoc-tools/guide.sgml.gz
LINUXDOC_DTD=/usr/share/sgml/dtd/linuxdoc96.dtd
ISOENT=/usr/share/sgml/dtd/isoent
ISO=/usr/share/sgml/entities/sgml-iso-entities-8879.1986
HTML=/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-html401-19991224
for f in "$GUIDE" "$LINUXDOC_DTD" "$ISOENT" "$ISO/catalog" "$HTML/strict.dtd"; do
  [ -e "$f" ] || { echo "skipped: $f is not installed (linuxdoc-tools, sgml-data, w3c-sgml-lib)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sgml"
cd "$work" || exit 1
# The catalog names files relative to its own folder: link them in.
ln -s "$LINUXDOC_DTD" sgml/linuxdoc.dtd
ln -s "$ISOENT" sgml/isoent
for f in "$ISO"/ISO*.ent; do ln -s "$f" sgml/; done
for f in strict.dtd HTMLlat1.ent HTMLsymbol.ent HTMLspecial.ent; do ln -s "$HTML/$f" sgml/; done
{
  echo 'PUBLIC "-//LinuxDoc//DTD LinuxDoc 96//EN" linuxdoc.dtd'
  echo 'SYSTEM "isoent" isoent'
  grep -E '^PUBLIC "ISO 8879:1986//ENTITIES' "$ISO/catalog" | grep -v '//HTML"' |
    sed -E 's/^PUBLIC[[:space:]]+("[^"]*")[[:space:]]+([^[:space:]]+).*/PUBLIC \1 \2/'
  echo 'PUBLIC "-//W3C//DTD HTML 4.01//EN" strict.dtd'
  echo 'PUBLIC "-//W3C//ENTITIES Latin1//EN//HTML" HTMLlat1.ent'
  echo 'PUBLIC "-//W3C//ENTITIES Symbols//EN//HTML" HTMLsymbol.ent'
  echo 'PUBLIC "-//W3C//ENTITIES Special//EN//HTML" HTMLspecial.ent'
} > sgml/catalog
# The guide says "<!doctype linuxdoc system>"; it is given the DTD through
# the catalog instead.
zcat "$GUIDE" |
  sed '0,/<!doctype linuxdoc system>/s||<!DOCTYPE linuxdoc PUBLIC "-//LinuxDoc//DTD LinuxDoc 96//EN">|' > guide.sgml
cp "$here/real/html-strict-three-mistakes.html" page.html

failed=0
# The guide is valid: every message is the first-load note or a warning
# about a tag the DTD lets it omit or a net-enabling tag it uses. The kinds
# and their numbers are kept in real/linuxdoc-guide.summary.
"$lint" -b . guide.sgml > guide.out 2> guide.err
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: guide: exit status $status"; failed=1; }
sed 's/^[^ ]* //; s/"[A-Za-z0-9.]*"/"X"/g' guide.out | sort | uniq -c | sort -rn > guide.summary
diff -u "$here/real/linuxdoc-guide.summary" guide.summary || { echo "FAIL: guide: messages differ"; failed=1; }

"$lint" -b . page.html > page.out 2> page.err
status=$?
[ "$status" -eq 1 ] || { echo "FAIL: page: exit status $status, expected 1"; failed=1; }
diff -u "$here/real/html-strict-three-mistakes.expected" page.out || { echo "FAIL: page: output differs"; failed=1; }
exit $failed
