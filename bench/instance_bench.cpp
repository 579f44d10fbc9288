// Parsing a document instance with "[3] SGML subdocument entity" against a
// DTD loaded once, then compacting the tree: the engine's share of an
// analysis, without validation.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

namespace {

void parseEachIteration(benchmark::State& state, const std::string& directory, const std::string& dtd,
                        const std::string& text) {
  SGMLrules& rules = benchsupport::grammar();
  _DocTypeCache loaded;
  if (!benchsupport::loadDtd(rules, directory, dtd, loaded)) {
    state.SkipWithError(("cannot load " + directory + dtd).c_str());
    return;
  }
  for (auto _ : state) {
    // The handlers add the document's own entities to the document type, so
    // every iteration starts from a fresh copy.
    state.PauseTiming();
    auto doctype = std::make_unique<_DocTypeCache>(loaded);
    state.ResumeTiming();
    ParseNode root(std::make_unique<_Storage>());
    if (benchsupport::parseInstance(rules, text, *doctype, root) != parse::Match) {
      state.SkipWithError("the document does not parse");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ParseReportInstance(benchmark::State& state) {
  parseEachIteration(state, benchsupport::examplesBase() + "sgml/", "report.dtd",
                     benchsupport::reportDocument(size_t(state.range(0))));
}
BENCHMARK(BM_ParseReportInstance)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_ParseHtmlInstance(benchmark::State& state) {
  const std::string base = benchsupport::htmlBase();
  if (base.empty()) {
    state.SkipWithError("w3c-sgml-lib is not installed");
    return;
  }
  parseEachIteration(state, base + "sgml/", "strict.dtd", benchsupport::htmlDocument(size_t(state.range(0))));
}
BENCHMARK(BM_ParseHtmlInstance)->Arg(100 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
