/*
 * Builds the processor's narrow definition directory from the host's base directory, tells the
 * host which content types it handles, and makes one analyzer per resource, each pointing back at
 * this processor.
 */
#include "processor/sgml_parser.h"

#include <new>

#include "grammar/sgml_rules.h"
#include "processor/sgml_analyzer.h"
#include "stl/convert.h"

SGMLparser::SGMLparser(const stl::_string<wchar_t>& baseDirectory) {
  stl::_string<wchar_t> wide(baseDirectory);
  wide.append(L"sgml/");
  // Kept narrow, as UTF-8.
  stl::EntityConvert(wide, directory);
}

SGMLparser::~SGMLparser() {
  rules.reset();
  cache.clear();
  directory.clear();
}

bool SGMLparser::acceptsType(const stl::_string<wchar_t>& type) noexcept {
  static const wchar_t* const types[] = {L"text/sgml", L"text/x-sgml", L"x-analyzer/sgml"};
  for (const wchar_t* t : types)
    if (type == t) return true;
  return false;
}

DedOzoz::Analyzer* SGMLparser::createAnalyzer(const DedOzoz::RawResource& resource) noexcept {
  return new (std::nothrow) SGMLanalyzer(resource, this);
}
