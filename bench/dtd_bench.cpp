// Loading a DTD as the processor does on first use: read, parse with
// "[112] document type declaration subset" (external parameter entities
// found through the catalog), compact, build the document type.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

namespace {

void loadEachIteration(benchmark::State& state, const std::string& directory, const std::string& file) {
  SGMLrules& rules = benchsupport::grammar();
  int64_t elements = 0;
  for (auto _ : state) {
    _DocTypeCache doctype;
    if (!benchsupport::loadDtd(rules, directory, file, doctype)) {
      state.SkipWithError(("cannot load " + directory + file).c_str());
      return;
    }
    elements = doctype.elements.count();
  }
  state.counters["elements"] = double(elements);
}

void BM_LoadReportDtd(benchmark::State& state) {
  loadEachIteration(state, benchsupport::examplesBase() + "sgml/", "report.dtd");
}
BENCHMARK(BM_LoadReportDtd)->Unit(benchmark::kMicrosecond);

void BM_LoadHtml401StrictDtd(benchmark::State& state) {
  const std::string base = benchsupport::htmlBase();
  if (base.empty()) {
    state.SkipWithError("w3c-sgml-lib is not installed");
    return;
  }
  loadEachIteration(state, base + "sgml/", "strict.dtd");
}
BENCHMARK(BM_LoadHtml401StrictDtd)->Unit(benchmark::kMillisecond);

}  // namespace
