// Building the grammar: every rule, expression tree and compiled pattern.
#include <benchmark/benchmark.h>

#include "grammar/sgml_rules.h"

namespace {

void BM_GrammarConstruction(benchmark::State& state) {
  for (auto _ : state) {
    SGMLrules rules;
    benchmark::DoNotOptimize(rules.sgmlDocument.get());
  }
}
BENCHMARK(BM_GrammarConstruction)->Unit(benchmark::kMicrosecond);

}  // namespace
