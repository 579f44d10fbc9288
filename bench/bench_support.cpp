/*
 * Supplies the benchmarks' inputs and runs the two engine stages they time. The grammar and the
 * HTML base directory are function-local statics, each built on first call and then shared.
 * Generated documents come from a fixed-seed generator, so the same size always yields the same
 * text. loadDtd fills a _DocTypeCache that parseInstance then reads.
 */
#include "bench_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "doctype/builder.h"
#include "grammar/compact_tree.h"
#include "parse/text_file.h"

namespace benchsupport {

namespace {

constexpr const char* HtmlDtdDirectory = "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-html401-19991224/";

// A fixed word list and a small linear congruential generator, so that every
// run parses the same text.
const char* const Words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta",
                             "theta", "iota", "kappa", "lambda", "sigma", "omega"};

// Each document generator makes its own Random starting at 7, so no call changes the output of a
// later one.
struct Random {
  uint32_t state = 7;
  uint32_t next(uint32_t n) {
    // The unsigned arithmetic wraps modulo 2^32. From 7 the state becomes 3429651764; shifted
    // right by 16 that is 52332, and 52332 % 12 is 0, so the first word is "alpha".
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  }
};

void appendWords(std::string& out, Random& random, int count) {
  for (int i = 0; i < count; ++i) {
    // The sizeof quotient is the number of entries in Words, 12.
    out += Words[random.next(sizeof Words / sizeof Words[0])];
    out += ' ';
  }
}

// Any failed step returns an empty string, and htmlBase callers read empty as "not installed". The
// DTD files are linked, not copied; the catalog maps each public identifier to its file name in
// the same sgml/ directory.
std::string makeHtmlBase() {
  struct stat st;
  if (::stat((std::string(HtmlDtdDirectory) + "strict.dtd").c_str(), &st) != 0) return {};
  char pattern[] = "/tmp/sgml-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return {};
  const std::string base = std::string(pattern) + "/";
  const std::string dir = base + "sgml/";
  if (::mkdir(dir.c_str(), 0700) != 0) return {};
  const char* const files[] = {"strict.dtd", "HTMLlat1.ent", "HTMLsymbol.ent", "HTMLspecial.ent"};
  for (const char* f : files)
    if (::symlink((std::string(HtmlDtdDirectory) + f).c_str(), (dir + f).c_str()) != 0) return {};
  std::FILE* catalog = std::fopen((dir + "catalog").c_str(), "w");
  if (!catalog) return {};
  std::fputs("PUBLIC \"-//W3C//DTD HTML 4.01//EN\" strict.dtd\n"
             "PUBLIC \"-//W3C//ENTITIES Latin1//EN//HTML\" HTMLlat1.ent\n"
             "PUBLIC \"-//W3C//ENTITIES Symbols//EN//HTML\" HTMLsymbol.ent\n"
             "PUBLIC \"-//W3C//ENTITIES Special//EN//HTML\" HTMLspecial.ent\n",
             catalog);
  std::fclose(catalog);
  return base;
}

}  // namespace

SGMLrules& grammar() {
  static SGMLrules rules;
  return rules;
}

std::string examplesBase() { return std::string(SGML_SOURCE_DIR) + "/examples/"; }

std::string htmlBase() {
  // Being static, the directory is made once per process, and an empty result is kept just as a
  // path would be.
  static const std::string base = makeHtmlBase();
  return base;
}

std::string reportDocument(size_t bytes) {
  Random random;
  std::string out =
      "<!DOCTYPE REPORT PUBLIC \"-//SGMLLINT//DTD Report//EN\">\n"
      "<report>\n<title>Generated report &mdash; benchmark\n<author>A. Writer\n<author>B. Reader\n";
  // Whole sections are added until the size reaches bytes, so the text can overshoot by up to one
  // section plus the closing tag. A bytes value no larger than the prolog adds no section.
  for (int n = 1; out.size() < bytes; ++n) {
    std::string id = "s";
    id += std::to_string(n);
    // level cycles through 2, 3, 1 for n = 1, 2, 3. Each xref points back to its own section's id.
    out += "<section id=" + id + " level=" + std::to_string(1 + n % 3) + ">\n<title>Section " +
           std::to_string(n) + " &copy; part\n";
    for (int p = 0; p < 6; ++p) {
      out += "<p>";
      appendWords(out, random, 14);
      out += "<em>stress</em> &amp; &mdash; see <xref to=" + id + "> again.\n";
    }
    out += "<list type=bullet>\n<item>First point &lt; second\n<item>Second point\n</list>\n";
    out += "<figure file=logo width=120><caption>Figure " + std::to_string(n) + "</figure>\n</section>\n";
  }
  out += "</report>\n";
  return out;
}

std::string htmlDocument(size_t bytes) {
  Random random;
  std::string out =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n"
      "<html lang=en>\n<head>\n<title>Generated page</title>\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">\n</head>\n<body>\n";
  for (int n = 1; out.size() < bytes; ++n) {
    std::string id = "h";
    id += std::to_string(n);
    out += "<h2 id=" + id + " class=\"section\">Part " + std::to_string(n) + " &mdash; caf&eacute;</h2>\n";
    for (int p = 0; p < 4; ++p) {
      out += "<p class=text>";
      appendWords(out, random, 16);
      out += "<em>note</em> &amp; <a href=\"#" + id + "\">back</a>&nbsp;&copy;\n";
    }
    out += "<ul>\n<li>First &lt; second\n<li>Second <strong>item</strong>\n</ul>\n";
    out += "<table summary=\"figures\">\n<tr><th>Key<th>Value\n<tr><td>" + std::to_string(n) +
           "<td>&plusmn;1\n</table>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

bool loadDtd(SGMLrules& rules, const std::string& directory, const std::string& file, _DocTypeCache& doctype) {
  stl::String text;
  if (!parse::readTextFile((directory + file).c_str(), text)) return false;
  // The directory is set before parsing, so catalog lookups during the parse can use it.
  doctype.directory = directory.c_str();
  ParseSession s;
  s.text.assign(text.c_str(), -1);
  s.rules = &rules;
  s.doctype = &doctype;
  ParseNode root(std::make_unique<_Storage>());
  if (rules.documentTypeDeclarationSubset->parse(s, &root, parse::TopLevelFlags, nullptr) != parse::Match)
    return false;
  // buildDocType expects a compacted tree. If the first child is not a subset node, nothing is
  // built, yet true is still returned.
  compactTree(rules, &root);
  ParseNode* subset = root.firstChild();
  if (subset && subset->data()->rule == rules.documentTypeDeclarationSubset.get()) buildDocType(rules, subset, doctype);
  return true;
}

int32_t parseInstance(SGMLrules& rules, const std::string& text, _DocTypeCache& doctype, ParseNode& root) {
  ParseSession s;
  s.text.assign(text.data(), int32_t(text.size()));
  s.rules = &rules;
  s.doctype = &doctype;
  // The tree is compacted whatever the result, and the engine's code is returned unchanged.
  const int32_t r = rules.sgmlSubdocumentEntity->parse(s, &root, parse::TopLevelFlags, nullptr);
  compactTree(rules, &root);
  return r;
}

}  // namespace benchsupport
