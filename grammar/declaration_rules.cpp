// The productions of markup declarations: separators, identifiers, comment
// and marked section declarations, and the declarations of document type
// and link type definitions.
#include "grammar/builder.h"
#include "grammar/sgml_rules.h"

// Defines the declaration productions on rules already created; each rule is defined once.
void SGMLrules::linkDeclarationRules() {
  using namespace grammar;
  // def appends each literal rule it creates to this grammar's literals, in the order of
  // appearance, so reordering defs or their items reorders that list.
  Builder def(literals);
  // clang-format off
  def(ds, Choice{Ref(si), Ref(parameterEntityReference), Ref(commentDeclaration), Ref(markedSectionDeclaration), Ref(processingInstruction), Ref(ee)});
  def(associatedElementType, Choice{Ref(genericIdentifier), Ref(nameGroup)});
  // SYSTEM alone, or PUBLIC with separators and a public identifier; either may be followed by
  // separators and a system identifier, as in PUBLIC "-//FUZZ//DTD Doc//EN" "sys.dtd".
  def(externalIdentifier, Seq{Choice{Lit("SYSTEM"), Seq{Lit("PUBLIC"), Plus{Ref(ps)}, Ref(publicIdentifier)}}, Opt{Seq{Plus{Ref(ps)}, Ref(systemIdentifier)}}});
  def(publicIdentifier, Ref(minimumLiteral));
  def(minimumData, Star{Ref(minimumDataCharacter)});
  def(minimumDataCharacter, Choice{Ref(rs), Ref(re), Ref(space), Ref(lcLetter), Ref(ucLetter), Ref(digit), Ref(special)});
  def(formalPublicIdentifier, Seq{Ref(ownerIdnetifier), Lit("//"), Ref(textIdentifier)});
  def(ownerIdnetifier, Choice{Ref(isoOwnerIdentifier), Ref(registeredOwnerIdentifier), Ref(unregisteredOwnerIdentifier)});
  def(isoOwnerIdentifier, Ref(minimumData));
  def(registeredOwnerIdentifier, Seq{Lit("+//"), Ref(minimumData)});
  def(unregisteredOwnerIdentifier, Seq{Lit("-//"), Ref(minimumData)});
  // The sequence describes text such as ENTITIES Symbols//EN: class ENTITIES, one space,
  // description Symbols, "//" and language EN, with an optional "//" and display version after
  // that.
  def(textIdentifier, Seq{Ref(publicTextClass), Ref(space), Opt{Ref(unavailableTextIndicator)}, Ref(publicTextDescription), Lit("//"), Choice{Ref(publicTextLanguage), Ref(publicTextDesignatingSequence)}, Opt{Seq{Lit("//"), Ref(publicTextDisplayVersion)}}});
  def(unavailableTextIndicator, Lit("-//"));
  def(publicTextClass, Ref(name));
  def(publicTextDescription, Choice{Ref(isoTextDescription), Ref(minimumData)});
  def(isoTextDescription, Ref(minimumData));
  def(publicTextLanguage, Ref(name));
  def(publicTextDesignatingSequence, Ref(minimumData));
  def(publicTextDisplayVersion, Ref(minimumData));
  // After "<!--", a first comment closed by "--", then any mix of separators and further
  // "--"-delimited comments before ">": "<!-- a -- -- b -->" takes " a ", a space, then " b ".
  def(commentDeclaration, Seq{Lit("<!--"), Opt{Seq{Ref(comment), Lit("--"), Star{Choice{Ref(s), Seq{Lit("--"), Ref(comment), Lit("--")}}}}}, Lit(">")});
  // Literals are patterns of RegexRule, so "[" is escaped here, as "(", ")", "|", "?", "+" and "*"
  // are below; "," and "-" are not.
  def(markedSectionDeclaration, Seq{Lit("<!\\["), Ref(statusKeywordSpecification), Ref(markedSection), Lit(">")});
  // Each keyword needs at least one separator before it, and TEMP is accepted beside the four
  // status keywords; the trailing Star admits separators after the last keyword.
  def(statusKeywordSpecification, Seq{Star{Seq{Plus{Ref(ps)}, Choice{Ref(statusKeyword), Lit("TEMP")}}}, Star{Ref(ps)}});
  def(statusKeyword, Choice{Lit("CDATA"), Lit("IGNORE"), Lit("INCLUDE"), Lit("RCDATA")});
  // For base.dtd's <!ENTITY ent "replacement <em>text</em>">, entityName takes ent and
  // entityText105 takes the parameter literal.
  def(entityDeclaration, Seq{Lit("<!ENTITY"), Plus{Ref(ps)}, Ref(entityName), Plus{Ref(ps)}, Ref(entityText105), Star{Ref(ps)}, Lit(">")});
  def(entityName, Choice{Ref(generalEntityName), Ref(parameterEntityName)});
  def(generalEntityName, Choice{Ref(name), Lit("#DEFAULT")});
  // A separator is required after "%", as in "<!ENTITY % symbols PUBLIC ...>".
  def(parameterEntityName, Seq{Lit("%"), Plus{Ref(ps)}, Ref(name)});
  // In base.dtd, cd's text CDATA "<not markup>" matches dataText, and symbols' PUBLIC identifier
  // matches externalEntitySpecification.
  def(entityText105, Choice{Ref(parameterLiteral), Ref(dataText), Ref(bracketedText), Ref(externalEntitySpecification)});
  def(dataText, Seq{Choice{Lit("CDATA"), Lit("SDATA"), Lit("PI")}, Plus{Ref(ps)}, Ref(parameterLiteral)});
  def(bracketedText, Seq{Choice{Lit("STARTTAG"), Lit("ENDTAG"), Lit("MS"), Lit("MD")}, Plus{Ref(ps)}, Ref(parameterLiteral)});
  // Without the optional part, the declaration ends after the external identifier, as base.dtd's
  // symbols declaration does.
  def(externalEntitySpecification, Seq{Ref(externalIdentifier), Opt{Seq{Plus{Ref(ps)}, Ref(entityText109)}}});
  def(entityText109, Choice{Lit("SUBDOC"), Seq{Choice{Lit("CDATA"), Lit("NDATA"), Lit("SDATA")}, Plus{Ref(ps)}, Ref(notationName), Opt{Ref(dataAttributeSpecification)}}});
  // After the name, the external identifier and the bracketed subset are each optional and each
  // preceded by separators; the subset is followed by dsc, then ">".
  def(documentTypeDeclaration, Seq{Lit("<!DOCTYPE"), Plus{Ref(ps)}, Ref(documentTypeName), Opt{Seq{Plus{Ref(ps)}, Ref(externalIdentifier)}}, Opt{Seq{Plus{Ref(ps)}, Lit("\\["), Ref(documentTypeDeclarationSubset), Ref(dsc)}}, Star{Ref(ps)}, Lit(">")});
  def(documentTypeName, Ref(genericIdentifier));
  // As a ZeroOrMore, this matches an empty subset too. The outcomes fuzzer parses its inputs with
  // this rule.
  def(documentTypeDeclarationSubset, Star{Choice{Ref(ds), Ref(entityDeclaration), Ref(elementDeclaration), Ref(attributeDefinitionListDeclaration), Ref(notationDeclaration), Ref(shortReferenceMappingDeclaration), Ref(shortReferenceUseDeclaration)}});
  def(entitySet, Ref(entityDeclaration));
  // For "<!ELEMENT BR - O EMPTY>", elementType takes BR, the minimisation takes "- O", and
  // declaredContent, tried before contentModel, takes EMPTY.
  def(elementDeclaration, Seq{Lit("<!ELEMENT"), Plus{Ref(ps)}, Ref(elementType), Opt{Seq{Plus{Ref(ps)}, Ref(omittedTagMinimization)}}, Plus{Ref(ps)}, Choice{Ref(declaredContent), Ref(contentModel)}, Star{Ref(ps)}, Lit(">")});
  // The ranked forms come last and are never reached: a ranked declaration fails at its rank suffix.
  def(elementType, Choice{Ref(genericIdentifier), Ref(nameGroup), Ref(rankedElement), Ref(rankedGroup)});
  def(rankedElement, Seq{Ref(rankStem), Plus{Ref(ps)}, Ref(rankSuffix)});
  def(rankedGroup, Seq{Lit("\\("), Star{Ref(ts)}, Ref(rankStem), Star{Seq{Star{Ref(ts)}, Ref(connector), Star{Ref(ts)}, Ref(rankStem)}}, Star{Ref(ts)}, Lit("\\)"), Plus{Ref(ps)}, Ref(rankSuffix)});
  def(rankStem, Ref(name));
  def(rankSuffix, Ref(number));
  def(omittedTagMinimization, Seq{Ref(startTagMinimization), Plus{Ref(ps)}, Ref(endTagMinimization)});
  def(startTagMinimization, Choice{Lit("O"), Lit("-")});
  def(endTagMinimization, Choice{Lit("O"), Lit("-")});
  def(declaredContent, Choice{Lit("CDATA"), Lit("RCDATA"), Lit("EMPTY")});
  // A model group or ANY, then optional exceptions after separators; base.dtd's DOC ends in
  // "+(NOTE)" and NOTE in "-(NOTE)".
  def(contentModel, Seq{Choice{Ref(modelGroup), Lit("ANY")}, Opt{Seq{Plus{Ref(ps)}, Ref(exceptions)}}});
  // Tokens joined by connectors, with ts allowed inside the parentheses and around each connector.
  // Groups nest through contentToken, and the group may take an occurrence indicator, as in
  // "(P|LIST)*".
  def(modelGroup, Seq{Lit("\\("), Star{Ref(ts)}, Ref(contentToken), Star{Seq{Star{Ref(ts)}, Ref(connector), Star{Ref(ts)}, Ref(contentToken)}}, Star{Ref(ts)}, Lit("\\)"), Opt{Ref(occurenceIndicator)}});
  def(contentToken, Choice{Ref(primitiveContentToken), Ref(modelGroup)});
  // #PCDATA is tried before elementToken.
  def(primitiveContentToken, Choice{Lit("#PCDATA"), Ref(elementToken), Ref(dataTagGroup)});
  def(elementToken, Seq{Ref(genericIdentifier), Opt{Ref(occurenceIndicator)}});
  def(connector, Choice{Ref(andConnector), Lit("\\|"), Lit(",")});
  def(occurenceIndicator, Choice{Lit("\\?"), Lit("\\+"), Lit("\\*")});
  def(dataTagGroup, Seq{Lit("\\["), Star{Ref(ts)}, Ref(genericIdentifier), Star{Ref(ts)}, Lit(","), Star{Ref(ts)}, Ref(dataTagPattern), Star{Ref(ts)}, Ref(dtgc), Opt{Ref(occurenceIndicator)}});
  // A template or a group of them, then optionally "," and a padding template, so that the pattern
  // ends where the data tag group expects its DTGC.
  def(dataTagPattern, Seq{Choice{Ref(dataTagTemplateGroup), Ref(dataTagTemplate)}, Opt{Seq{Star{Ref(ts)}, Lit(","), Star{Ref(ts)}, Ref(dataTagPaddingTemplate)}}});
  def(dataTagTemplateGroup, Seq{Lit("\\("), Star{Ref(ts)}, Ref(dataTagTemplate), Star{Seq{Star{Ref(ts)}, Lit("\\|"), Star{Ref(ts)}, Ref(dataTagTemplate)}}, Star{Ref(ts)}, Lit("\\)")});
  def(dataTagTemplate, Ref(parameterLiteral));
  def(dataTagPaddingTemplate, Ref(parameterLiteral));
  // When both are given, exclusions come before inclusions, as in "-(A) +(B)"; a lone "+(B)" fails
  // the first alternative at its leading "-" and is taken by the second.
  def(exceptions, Choice{Seq{Ref(exclusions), Opt{Seq{Plus{Ref(ps)}, Ref(inclusions)}}}, Ref(inclusions)});
  def(inclusions, Seq{Lit("\\+"), Ref(nameGroup)});
  def(exclusions, Seq{Lit("-"), Ref(nameGroup)});
  // base.dtd's "<!ATTLIST DOC ID ID #IMPLIED ...>" takes DOC as the associated element type, then
  // a list of three definitions.
  def(attributeDefinitionListDeclaration, Seq{Lit("<!ATTLIST"), Plus{Ref(ps)}, Choice{Ref(associatedElementType), Ref(associatedNotationName)}, Plus{Ref(ps)}, Ref(attributeDefinitionList), Star{Ref(ps)}, Lit(">")});
  // A list has at least one definition, and definitions are separated by at least one separator.
  def(attributeDefinitionList, Seq{Ref(attributeDefinition), Star{Seq{Plus{Ref(ps)}, Ref(attributeDefinition)}}});
  // For "KIND (a|b|c) a", the declared value is the name token group and the default is the value
  // a.
  def(attributeDefinition, Seq{Ref(attributeName), Plus{Ref(ps)}, Ref(declaredValue), Plus{Ref(ps)}, Ref(defaultValue)});
  def(attributeName, Ref(name));
  // Longer keywords first: a keyword also matches as a prefix, so "ID" would take the first two letters of "IDREF".
  def(declaredValue, Choice{Lit("CDATA"), Lit("ENTITIES"), Lit("ENTITY"), Lit("IDREFS"), Lit("IDREF"), Lit("ID"), Lit("NAMES"), Lit("NAME"), Lit("NMTOKENS"), Lit("NMTOKEN"), Lit("NUMBERS"), Lit("NUMBER"), Lit("NUTOKENS"), Lit("NUTOKEN"), Ref(notation), Ref(nameTokenGroup)});
  def(notation, Seq{Lit("NOTATION"), Plus{Ref(ps)}, Ref(nameGroup)});
  // The four keywords are tried first; otherwise an optional "#FIXED" with separators, then a
  // value, so VERSION's #FIXED "1" takes the second alternative.
  def(defaultValue, Choice{Choice{Lit("#REQUIRED"), Lit("#CURRENT"), Lit("#CONREF"), Lit("#IMPLIED")}, Seq{Opt{Seq{Lit("#FIXED"), Plus{Ref(ps)}}}, Ref(attributeValueSpecification)}});
  def(notationDeclaration, Seq{Lit("<!NOTATION"), Plus{Ref(ps)}, Ref(notationName), Plus{Ref(ps)}, Ref(notationIdentifier), Star{Ref(ps)}, Lit(">")});
  def(notationIdentifier, Ref(externalIdentifier));
  def(associatedNotationName, Seq{Lit("#NOTATION"), Plus{Ref(ps)}, Choice{Ref(notationName), Ref(nameGroup)}});
  // This rule brings its own leading separators, so entityText109 puts none before it.
  def(dataAttributeSpecification, Seq{Plus{Ref(ps)}, Lit("\\["), Ref(attributeSpecificationList), Opt{Ref(s)}, Ref(dsc)});
  // A map name, then one or more pairs of a parameter literal and a name, each part preceded by
  // separators.
  def(shortReferenceMappingDeclaration, Seq{Lit("<!SHORTREF"), Plus{Ref(ps)}, Ref(mapName), Plus{Seq{Plus{Ref(ps)}, Ref(parameterLiteral), Plus{Ref(ps)}, Ref(name)}}, Star{Ref(ps)}, Lit(">")});
  def(mapName, Ref(name));
  def(shortReferenceUseDeclaration, Seq{Lit("<!USEMAP"), Plus{Ref(ps)}, Ref(mapSpecification), Opt{Seq{Plus{Ref(ps)}, Ref(associatedElementType)}}, Star{Ref(ps)}, Lit(">")});
  def(mapSpecification, Choice{Ref(mapName), Lit("#EMPTY")});
  // implicitLinkSpecification, which ends in the keyword #IMPLIED, is tried before
  // explicitLinkSpecification, which ends in a result document type name.
  def(linkTypeDeclaration, Seq{Lit("<!LINKTYPE"), Plus{Ref(ps)}, Ref(linkTypeName), Choice{Ref(simpleLinkSpecification), Ref(implicitLinkSpecification), Ref(explicitLinkSpecification)}, Opt{Seq{Plus{Ref(ps)}, Ref(externalIdentifier)}}, Opt{Seq{Plus{Ref(ps)}, Lit("\\["), Ref(linkTypeDeclarationSubset), Ref(dsc)}}, Star{Ref(ps)}, Lit(">")});
  def(linkTypeName, Ref(name));
  def(simpleLinkSpecification, Seq{Lit("#SIMPLE"), Plus{Ref(ps)}, Lit("#IMPLIED")});
  def(implicitLinkSpecification, Seq{Ref(sourceDocumentTypeName), Plus{Ref(ps)}, Lit("#IMPLIED")});
  def(explicitLinkSpecification, Seq{Ref(sourceDocumentTypeName), Plus{Ref(ps)}, Ref(resultDocumentTypeName)});
  def(sourceDocumentTypeName, Ref(documentTypeName));
  def(resultDocumentTypeName, Ref(documentTypeName));
  // At most one ID link set declaration, with link attribute sets and link set declarations in any
  // number before and after it.
  def(linkTypeDeclarationSubset, Seq{Star{Choice{Ref(linkAttributeSet), Ref(linkSetDeclaration)}}, Opt{Ref(idLinkSetDeclaration)}, Star{Choice{Ref(linkAttributeSet), Ref(linkSetDeclaration)}}});
  def(linkAttributeSet, Star{Choice{Ref(attributeDefinitionListDeclaration), Ref(entitySet), Ref(ds)}});
  def(linkSetDeclaration, Seq{Lit("<!LINK"), Plus{Ref(ps)}, Ref(linkSetName), Plus{Seq{Plus{Ref(ps)}, Ref(linkRule)}}, Star{Ref(ps)}, Lit(">")});
  def(linkRule, Choice{Ref(sourceElementSpecification), Ref(explicitLinkRule)});
  def(linkSetName, Choice{Ref(name), Lit("#INITIAL")});
  // After the element types come three optional parts in this order: #USELINK with a link set name
  // or #EMPTY, #POSTLINK with a link set specification, then link attributes.
  def(sourceElementSpecification, Seq{Ref(associatedElementType), Opt{Seq{Plus{Ref(ps)}, Lit("#USELINK"), Plus{Ref(ps)}, Choice{Ref(linkSetName), Lit("#EMPTY")}}}, Opt{Seq{Plus{Ref(ps)}, Lit("#POSTLINK"), Plus{Ref(ps)}, Ref(linksEtSpecification)}}, Opt{Ref(linkAttributeSpecification)}});
  def(linkAttributeSpecification, Seq{Plus{Ref(ps)}, Lit("\\["), Ref(attributeSpecificationList), Opt{Ref(s)}, Ref(dsc)});
  def(explicitLinkRule, Choice{Seq{Ref(sourceElementSpecification), Plus{Ref(ps)}, Ref(resultAttributeSpecification)}, Seq{Ref(sourceElementSpecification), Plus{Ref(ps)}, Lit("#IMPLIED")}, Seq{Lit("#IMPLIED"), Plus{Ref(ps)}, Ref(resultElementSpecificaiton)}});
  def(resultElementSpecificaiton, Seq{Ref(genericIdentifier), Opt{Ref(resultAttributeSpecification)}});
  def(resultAttributeSpecification, Seq{Plus{Ref(ps)}, Lit("\\["), Ref(attributeSpecificationList), Opt{Ref(s)}, Ref(dsc)});
  // One or more pairs of a name and a link rule, each part preceded by separators.
  def(idLinkSetDeclaration, Seq{Lit("<!IDLINK"), Plus{Seq{Plus{Ref(ps)}, Ref(name), Plus{Ref(ps)}, Ref(linkRule)}}, Star{Ref(ps)}, Lit(">")});
  def(linkSetUseDeclaration, Seq{Lit("<!USELINK"), Plus{Ref(ps)}, Ref(linksEtSpecification), Plus{Ref(ps)}, Ref(linkTypeName), Star{Ref(ps)}, Lit(">")});
  // Used both after #POSTLINK and in the USELINK declaration.
  def(linksEtSpecification, Choice{Ref(linkSetName), Lit("#EMPTY"), Lit("#RESTORE")});
  // clang-format on
}
