// What the benchmarks share: inputs (the bundled example DTDs, the HTML 4.01
// Strict DTD when w3c-sgml-lib is installed, generated documents) and the
// stages of an analysis run through the engine the way the processor runs
// them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "doctype/doctype.h"
#include "grammar/sgml_rules.h"
#include "host/message_sink.h"
#include "parse/rule.h"

namespace benchsupport {

// The grammar, built once for every benchmark that only uses it.
SGMLrules& grammar();

// The base directory of the bundled examples: its "sgml/" holds the catalog
// and the DTDs.
std::string examplesBase();

// A base directory whose "sgml/" holds a catalog in our format and links to
// the HTML 4.01 Strict DTD and its three entity sets, made once per run;
// empty when the DTD is not installed.
std::string htmlBase();

// Counts what an analysis reports, so that benchmarks neither print nor
// keep the messages.
class CountingSink : public MessageSink {
 public:
  void post(uint32_t, const stl::_string<wchar_t>&, uint32_t) override { ++count; }
  void postAt(uint32_t, const stl::_string<wchar_t>&, uint32_t, int32_t, int32_t, uint32_t) override { ++count; }
  int64_t count = 0;
};

// A report of about `bytes` bytes for the examples' report DTD: sections with
// omitted end tags, attributes and general entity references.
std::string reportDocument(size_t bytes);

// A document of about `bytes` bytes for HTML 4.01 Strict, with omitted end
// tags, attributes and character entity references.
std::string htmlDocument(size_t bytes);

// Reads, parses and builds the DTD at directory + file into doctype as the
// processor loads a DTD: directory is where its catalog lies. False when the
// file cannot be read or does not parse.
bool loadDtd(SGMLrules& rules, const std::string& directory, const std::string& file, _DocTypeCache& doctype);

// Parses text with "[3] SGML subdocument entity" against doctype and
// compacts the tree; returns the engine's result. No messenger: the
// benchmarks measure the parse, not the delivery of messages.
int32_t parseInstance(SGMLrules& rules, const std::string& text, _DocTypeCache& doctype, ParseNode& root);

}  // namespace benchsupport
