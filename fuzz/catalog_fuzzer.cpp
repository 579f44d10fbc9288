// The catalog readers: the input's first line is an identifier literal as a
// document writes it, the rest is the catalog. Both the DTD lookup of the
// processor and the lookup of an external parameter entity read it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "doctype/doctype.h"
#include "fuzz/fuzz_support.h"
#include "grammar/sgml_rules.h"
#include "processor/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInputSize) return 0;
  static SGMLrules* rules = new SGMLrules();
  static const std::string directory = fuzz::sgmlDirectory();

  const char* bytes = reinterpret_cast<const char*>(data);
  const void* eol = std::memchr(bytes, '\n', size);
  const size_t split = eol ? size_t(static_cast<const char*>(eol) - bytes) : size;
  const std::string literal(bytes, split);
  const size_t rest = eol ? split + 1 : size;
  fuzz::writeFile(directory + "catalog", bytes + rest, size - rest);

  const stl::_string<char> dir(directory.c_str());
  const stl::_string<char> id(literal.data(), int32_t(literal.size()));
  for (const char* keyword : {"PUBLIC", "SYSTEM"}) {
    stl::_string<char> path;
    if (catalog::findDocType(dir, stl::_string<char>(keyword), id, path) &&
        std::strncmp(path.c_str(), directory.c_str(), directory.size()) != 0) {
      std::fprintf(stderr, "catalog path outside the directory: %s\n", path.c_str());
      std::abort();
    }
  }
  (void)catalog::cacheKey(id);

  // The parameter entity lookup, through a declaration and a reference. The
  // literal goes in as the grammar allows: without its own quote character.
  if (literal.find('"') != std::string::npos || literal.find('\0') != std::string::npos) return 0;
  const std::string subset = "<!ENTITY % x PUBLIC \"" + literal + "\">%x;<!ELEMENT a - - (#PCDATA)>";
  _DocTypeCache doctype;
  doctype.directory = dir;
  ParseSession s;
  s.text.assign(subset.c_str(), int32_t(subset.size()));
  s.rules = rules;
  s.doctype = &doctype;
  ParseNode root(std::make_unique<_Storage>());
  (void)rules->documentTypeDeclarationSubset->parse(s, &root, parse::TopLevelFlags, nullptr);
  return 0;
}
