// The productions of the document, its prolog and its instance: tags,
// content, attribute specifications, references and separators.
#include "grammar/builder.h"
#include "grammar/sgml_rules.h"

// Gives each instance production its body through def, which takes a rule member and its
// expression; the strings passed to Lit are patterns, so a parenthesis is written as "\\(" and
// "\\)".
void SGMLrules::linkInstanceRules() {
  using namespace grammar;
  Builder def(literals);
  // clang-format off
  def(sgmlDocument, Seq{Ref(sgmlDocumentEntity), Star{Choice{Ref(sgmlSubdocumentEntity), Ref(sgmlTextEntity), Ref(characterDataEntity), Ref(specificCharacterDataEntity), Ref(nonSgmlDataEntity)}}});
  // No SGML declaration is read from a document, so the entity starts with its prolog.
  def(sgmlDocumentEntity, Seq{Opt{Ref(s)}, Ref(prolog), Opt{Ref(s)}, Ref(documentInstanceSet), Ref(ee)});
  // Unlike the document entity, a subdocument entity admits no separators before its prolog or
  // between the prolog and the instance.
  def(sgmlSubdocumentEntity, Seq{Ref(prolog), Ref(documentInstanceSet), Ref(ee)});
  // The text, character data and specific character data entities share one body: SGML characters
  // up to the entity end.
  def(sgmlTextEntity, Seq{Star{Ref(sgmlCharacter)}, Ref(ee)});
  def(characterDataEntity, Seq{Star{Ref(sgmlCharacter)}, Ref(ee)});
  def(specificCharacterDataEntity, Seq{Star{Ref(sgmlCharacter)}, Ref(ee)});
  // Also admits NONSGML characters, but that class has an empty pattern in this syntax and never
  // matches.
  def(nonSgmlDataEntity, Seq{Star{Ref(character)}, Ref(ee)});
  // Comments, processing instructions and separators may come before the base document type
  // declaration, among further document type declarations, and among the link type declarations
  // that follow them.
  def(prolog, Seq{Star{Ref(otherProlog)}, Ref(baseDocumentTypeDeclaration), Star{Choice{Ref(documentTypeDeclaration), Ref(otherProlog)}}, Star{Choice{Ref(linkTypeDeclaration), Ref(otherProlog)}}});
  def(otherProlog, Choice{Ref(commentDeclaration), Ref(processingInstruction), Ref(s)});
  // Each rule from here to documentElement only names the next one.
  def(baseDocumentTypeDeclaration, Ref(documentTypeDeclaration));
  def(documentInstanceSet, Ref(baseDocumentElement));
  def(baseDocumentElement, Ref(documentElement));
  def(documentElement, Ref(element));
  // Flat: tags and content in a run; validation builds the hierarchy.
  def(element, Plus{Choice{Ref(startTag), Ref(endTag), Ref(content)}});
  // The full tag is tried before the minimized forms, because an unclosed start tag is the full
  // tag without its ">".
  def(startTag, Choice{Seq{Ref(stago), Ref(documentTypeSpecification), Ref(genericIdentifierSpecification), Ref(attributeSpecificationList), Opt{Ref(s)}, Lit(">")}, Ref(minimizedStartTag)});
  // The net-enabling form comes before the unclosed form: the unclosed form would match the same
  // tag up to its "/".
  def(minimizedStartTag, Choice{Ref(emptyStartTag), Ref(netEnablingStartTag), Ref(unclosedStartTag)});
  def(emptyStartTag, Seq{Ref(stago), Lit(">")});
  def(unclosedStartTag, Seq{Ref(stago), Ref(documentTypeSpecification), Ref(genericIdentifierSpecification), Ref(attributeSpecificationList), Opt{Ref(s)}});
  def(netEnablingStartTag, Seq{Ref(stago), Ref(genericIdentifierSpecification), Ref(attributeSpecificationList), Opt{Ref(s)}, Lit("/")});
  def(endTag, Choice{Seq{Lit("</"), Ref(documentTypeSpecification), Ref(genericIdentifierSpecification), Opt{Ref(s)}, Lit(">")}, Ref(minimizedEndTag)});
  // The empty form "</>" is tried first; the unclosed form needs a name, and "/" alone is the null
  // end tag.
  def(minimizedEndTag, Choice{Ref(emptyEndTag), Ref(unclosedEndTag), Ref(nullEndTag)});
  def(emptyEndTag, Seq{Lit("</"), Lit(">")});
  def(unclosedEndTag, Seq{Lit("</"), Ref(documentTypeSpecification), Ref(genericIdentifierSpecification), Opt{Ref(s)}});
  def(nullEndTag, Lit("/"));
  // A "<", "&" or "/" that starts no markup is data, one character at a time.
  def(content, Choice{Lit("[^<&/]+"), Ref(otherContent), Lit("[<&/]")});
  // Stops before "</" or "/", so that the enclosing element reads the end tag; a "<" that opens a
  // tag goes to element, not to data.
  def(mixedContent, Star{Seq{Not{Choice{Lit("</"), Lit("/")}}, Choice{Seq{Not{Ref(stago)}, Ref(dataCharacter)}, Ref(element), Ref(otherContent)}}});
  // Like mixedContent, but separators take the place of data characters.
  def(elementContent, Star{Seq{Not{Choice{Lit("</"), Lit("/")}}, Choice{Ref(element), Ref(otherContent), Ref(s)}}});
  // SHORTREF before the character reference: "&#RE;" is a short reference.
  def(otherContent, Choice{Ref(commentDeclaration), Ref(shortReferenceUseDeclaration), Ref(linkSetUseDeclaration), Ref(processingInstruction), Ref(shortref), Ref(characterReference), Ref(generalEntityReference), Ref(markedSectionDeclaration), Ref(ee)});
  def(documentTypeSpecification, Opt{Ref(nameGroup)});
  def(genericIdentifierSpecification, Choice{Ref(genericIdentifier), Ref(rankStem)});
  def(genericIdentifier, Ref(name));
  def(attributeSpecificationList, Star{Ref(attributeSpecification)});
  // The name and "=" are optional, so a bare value is accepted as well; si matches separators and
  // leaves no node behind.
  def(attributeSpecification, Seq{Opt{Ref(si)}, Opt{Seq{Ref(name), Opt{Ref(si)}, Lit("="), Opt{Ref(si)}}}, Ref(attributeValueSpecification)});
  def(attributeValueSpecification, Choice{Ref(attributeValueLiteral), Ref(attributeValue)});
  // A value never begins with markup that opens or closes a tag, or with "/".
  def(attributeValue, Seq{Not{Choice{Ref(stago), Lit("/"), Lit("</"), Lit(">")}}, Choice{Ref(generalEntityName), Ref(nameList), Ref(name), Ref(numberList), Ref(number), Ref(nameTokenList), Ref(nameToken), Star{Seq{Not{Choice{Lit("/"), Lit(">"), Lit("--")}}, Ref(characterData)}}}});
  def(generalEntityNameList, Ref(nameList));
  // One or more names, separated by one or more separators; the number and name token lists follow
  // the same form.
  def(nameList, Seq{Ref(name), Star{Seq{Not{Choice{Lit("<"), Lit("--")}}, Plus{Ref(s)}, Ref(name)}}});
  def(nameTokenList, Seq{Ref(nameToken), Star{Seq{Not{Choice{Lit("<"), Lit("--")}}, Plus{Ref(s)}, Ref(nameToken)}}});
  def(notationName, Ref(name));
  def(numberList, Seq{Ref(number), Star{Seq{Not{Choice{Lit("<"), Lit("--")}}, Plus{Ref(s)}, Ref(number)}}});
  def(numberTokenList, Seq{Ref(numberToken), Star{Seq{Not{Choice{Lit("<"), Lit("--")}}, Plus{Ref(s)}, Ref(numberToken)}}});
  def(systemData, Star{Ref(characterData)});
  def(replacableCharcterData, Choice{Ref(generalEntityReference), Ref(characterReference), Ref(dataCharacter), Ref(ee)});
  def(characterData, Ref(dataCharacter));
  def(dataCharacter, Ref(sgmlCharacter));
  def(character, Choice{Ref(sgmlCharacter), Ref(nonsgml)});
  def(sgmlCharacter, Choice{Ref(markupCharacter), Ref(datachar)});
  def(markupCharacter, Choice{Ref(nameCharacter), Ref(functionCharacter), Ref(delmchar)});
  def(nameCharacter, Choice{Ref(nameStartCharacter), Ref(digit), Ref(lcnmchar), Ref(ucnmchar)});
  def(nameStartCharacter, Choice{Ref(lcLetter), Ref(ucLetter), Ref(lcnmstrt), Ref(ucnmstrt)});
  def(functionCharacter, Choice{Ref(re), Ref(rs), Ref(space), Ref(sepchar), Ref(msochar), Ref(msichar), Ref(msschar), Ref(funchar)});
  // An optional name group may stand between "&" and the name.
  def(generalEntityReference, Seq{Lit("&"), Opt{Ref(nameGroup)}, Ref(name), Ref(referenceEnd)});
  def(parameterEntityReference, Seq{Lit("%"), Opt{Ref(nameGroup)}, Ref(name), Ref(referenceEnd)});
  // A reference may end with ";", with a line feed (RE), or with nothing.
  def(referenceEnd, Opt{Choice{Lit(";"), Ref(re)}});
  // RE, RS and SPACE are tried before a plain name, although the name pattern would match them
  // too.
  def(characterReference, Seq{Lit("&#"), Choice{Ref(functionName), Ref(characterNumber)}, Ref(referenceEnd)});
  def(functionName, Choice{Lit("RE"), Lit("RS"), Lit("SPACE"), Ref(name)});
  def(characterNumber, Ref(number));
  // Between the parameters of a declaration: separators, parameter entity references, comments
  // enclosed in "--", or an entity end.
  def(ps, Choice{Ref(s), Ref(parameterEntityReference), Seq{Lit("--"), Ref(comment), Lit("--")}, Ref(ee)});
  def(nameTokenGroup, Seq{Lit("\\("), Star{Ref(ts)}, Ref(nameToken), Star{Seq{Star{Ref(ts)}, Ref(connector), Star{Ref(ts)}, Ref(nameToken)}}, Star{Ref(ts)}, Lit("\\)")});
  def(nameGroup, Seq{Lit("\\("), Star{Ref(ts)}, Ref(name), Star{Seq{Star{Ref(ts)}, Ref(connector), Star{Ref(ts)}, Ref(name)}}, Star{Ref(ts)}, Lit("\\)")});
  // Inside groups, si is used instead of s, so the separators between tokens and connectors leave
  // no nodes in the tree.
  def(ts, Choice{Ref(si), Ref(parameterEntityReference), Ref(ee)});
  // clang-format on
}
