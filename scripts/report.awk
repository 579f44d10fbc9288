# Writes a report for the bundled report DTD (examples/sgml/report.dtd) of
# about `size` bytes, with omitted end tags, attributes and general entity
# references; `seed` picks its words. Used to time the analysis
# (scripts/compare.sh) and to profile it for the optimized build.
#   awk -v size=BYTES -v seed=N -f scripts/report.awk > FILE
BEGIN {
  srand(seed); n = split("alpha beta gamma delta epsilon zeta theta iota kappa lambda sigma omega", w, " ");
  print "<!DOCTYPE REPORT PUBLIC \"-//SGMLLINT//DTD Report//EN\">";
  print "<report>\n<title>Generated report &mdash; " size " bytes\n<author>A. Writer\n<author>B. Reader";
  total = 200;
  for (i = 1; total < size; i++) {
    s = sprintf("<section id=s%d level=%d>\n<title>Section %d &copy; part\n", i, 1 + i % 3, i);
    for (p = 0; p < 6; p++) {
      s = s "<p>";
      for (k = 0; k < 14; k++) s = s w[1 + int(rand() * n)] " ";
      s = s "<em>stress</em> &amp; &mdash; see <xref to=s" i "> again.\n";
    }
    s = s "<list type=bullet>\n<item>First point &lt; second\n<item>Second point\n</list>\n";
    s = s "<figure file=logo width=120><caption>Figure " i "</figure>\n</section>\n";
    printf "%s", s; total += length(s);
  }
  print "</report>";
}
