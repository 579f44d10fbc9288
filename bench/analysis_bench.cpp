// A whole analysis through the processor with the DTD already in its cache:
// prolog, cache merge, instance parse, validation and the trailing check.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "processor/sgml_parser.h"
#include "stl/convert.h"

namespace {

void analyseEachIteration(benchmark::State& state, const std::string& base, const std::string& text) {
  stl::_string<wchar_t> wideBase;
  stl::EntityConvert(stl::String(base.c_str()), wideBase);
  SGMLparser parser(wideBase);
  const stl::String document(text.data(), int32_t(text.size()));
  benchsupport::CountingSink sink;
  // The first analysis loads the DTD and caches it; it is not measured.
  if (!parser.analyzeDocument(document, &sink)) {
    state.SkipWithError("the analysis stops early (is the driver part of this build?)");
    return;
  }
  for (auto _ : state) {
    sink.count = 0;
    benchmark::DoNotOptimize(parser.analyzeDocument(document, &sink));
  }
  state.counters["messages"] = double(sink.count);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_AnalyseReportCachedDtd(benchmark::State& state) {
  analyseEachIteration(state, benchsupport::examplesBase(), benchsupport::reportDocument(size_t(state.range(0))));
}
BENCHMARK(BM_AnalyseReportCachedDtd)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_AnalyseHtmlCachedDtd(benchmark::State& state) {
  const std::string base = benchsupport::htmlBase();
  if (base.empty()) {
    state.SkipWithError("w3c-sgml-lib is not installed");
    return;
  }
  analyseEachIteration(state, base, benchsupport::htmlDocument(size_t(state.range(0))));
}
BENCHMARK(BM_AnalyseHtmlCachedDtd)->Arg(100 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
