// The lexical rules: delimiters, terminals and character classes of the
// reference concrete syntax, with their patterns.
#include "grammar/builder.h"
#include "grammar/sgml_rules.h"

void SGMLrules::createLexicalRules() {
  using grammar::make;
  // clang-format off
  make(andConnector, "AND", "&");
  make(stago, "STAGO", "<");
  make(dsc, "DSC", "]");
  make(dtgc, "DTGC", "]");
  make(s, "[5] s", "[\t\n\r ]+");
  // Same pattern as "[5] s"; not kept, so neither it nor anything inside it leaves a node.
  make(si, "[5.1] si", "[\t\n\r ]+", false);
  make(ee, "Ee");
  make(attributeValueLiteral, "[34] attribute value literal", "\"([^\"])*\"|'([^'])*'");
  make(processingInstruction, "[44] processing instruction", "<\\?([^>])*>");
  make(name, "[55] name", "[-\\.a-zA-Z][-\\.a-zA-Z0-9]*");
  make(number, "[56] number", "[0-9]+");
  make(nameToken, "[57] name token", "[-\\.a-zA-Z0-9]+");
  make(numberToken, "[58] number token", "[0-9][-\\.a-zA-Z0-9]*");
  make(parameterLiteral, "[66] parameter literal", "\"([^\"])*\"|'([^'])*'");
  make(systemIdentifier, "[75] system identifier", "\"([^\"])*\"|'([^'])*'");
  make(minimumLiteral, "[76] minimum literal", "\"([^\"])*\"|'([^'])*'");
  // The kind skips to the next "--" itself; the pattern only documents that.
  make(comment, "[92] comment", "([^-]|-[^-])*");
  // One token up to the first "]]": marked section content is never parsed.
  make(markedSection, "[96] marked section", "\\[([^\\]]|\\][^\\]])*\\]\\]");
  make(digit, "Digit", "[0-9]");
  make(lcLetter, "LC_Letter", "[a-z]");
  make(special, "Special", "[-'\\(\\)\\+,\\./:=\\?]");
  make(ucLetter, "UC_Letter", "[A-Z]");
  // Empty patterns never match: these classes are empty in this syntax.
  make(nonsgml, "NONSGML");
  // The third range runs from "[" to the grave accent.
  make(datachar, "DATACHAR", "[^!-/:-@[-`{-~]");
  make(delmchar, "DELMCHAR", "[!-/:-@[-`{-~]");
  make(funchar, "FUNCHAR");
  make(lcnmchar, "LCNMCHAR", "[-\\.]");
  make(lcnmstrt, "LCNMSTRT");
  make(msichar, "MSICHAR");
  make(msochar, "MSOCHAR");
  make(msschar, "MSSCHAR");
  // RE is the line feed and RS the carriage return.
  make(re, "RE", "\n");
  make(rs, "RS", "\r");
  make(sepchar, "SEPCHAR", "\t");
  make(space, "SPACE", " ");
  make(ucnmchar, "UCNMCHAR", "[-\\.]");
  make(ucnmstrt, "UCNMSTRT");
  make(shortref, "SHORTREF", "&#TAB;|&#RE;|&#RS;|&#SPACE;");
  // clang-format on
}

void SGMLrules::linkLexicalRules() {
  using namespace grammar;
  Builder def(literals);
  // clang-format off
  def(andConnector, Seq{Lit("&"), Not{Lit("#")}});
  def(stago,        Seq{Lit("<"), Not{Lit("[/!?]")}});
  def(dsc,          Seq{Lit("]"), Not{Lit("]")}});
  def(dtgc,         Seq{Lit("]"), Not{Lit("]")}});
  // clang-format on
}
