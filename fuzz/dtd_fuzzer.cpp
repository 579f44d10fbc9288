// Loading a DTD text: the declaration subset parse with its entity handlers
// (external parameter entities found through the base directory's catalog),
// the build of the records, then the questions validation asks of every
// content model that was built.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "doctype/builder.h"
#include "doctype/content_model.h"
#include "fuzz/fuzz_support.h"
#include "grammar/compact_tree.h"
#include "grammar/sgml_rules.h"
#include "stl/vector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInputSize) return 0;
  static SGMLrules* rules = new SGMLrules();
  static const std::string directory = fuzz::sgmlDirectory();

  _DocTypeCache doctype;
  doctype.directory = directory.c_str();
  ParseSession s;
  // As the driver does: the parse takes the text up to its first NUL byte.
  const stl::_string<char> given(reinterpret_cast<const char*>(data), int32_t(size));
  s.text.assign(given.c_str(), -1);
  s.rules = rules;
  s.doctype = &doctype;
  ParseNode root(std::make_unique<_Storage>());
  if (rules->documentTypeDeclarationSubset->parse(s, &root, parse::TopLevelFlags, nullptr) != parse::Match) return 0;
  if (s.position < 0 || s.position > s.text.length()) {
    std::fprintf(stderr, "position %d outside a text of %d\n", s.position, s.text.length());
    std::abort();
  }
  compactTree(*rules, &root);
  ParseNode* subset = root.firstChild();
  if (!subset || subset->data()->rule != rules->documentTypeDeclarationSubset.get()) return 0;
  (void)buildDocType(*rules, subset, doctype);

  // Every model against the names it requires, which it must accept whole
  // or in part, never beyond the input.
  for (const _Element* e : doctype.elements) {
    const std::string_view model = e->contentModel.view();
    stl::_vector<stl::String> names;
    bool deep = false;
    (void)requiredNames(model, names, &deep);
    stl::String input;
    for (const stl::String* n : names) input.append(*n);
    const int32_t n = matchModel(model, input.view(), &deep);
    if (n < 0 || n > input.length()) {
      std::fprintf(stderr, "matchModel gave %d for an input of %d\n", n, input.length());
      std::abort();
    }
  }
  return 0;
}
