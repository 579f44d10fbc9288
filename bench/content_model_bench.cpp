// Content model matching: the greedy matcher over concatenated generic
// identifiers that element validation asks once per child.
#include <benchmark/benchmark.h>

#include <string>

#include "doctype/content_model.h"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A sequence with repeated groups, as a report's body is declared.
void BM_MatchModelSequence(benchmark::State& state) {
  const std::string model = "(TITLE,AUTHOR+,SECTION+)";
  const std::string input = "TITLEAUTHORAUTHOR" + repeat("SECTION", int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(matchModel(model, input));
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MatchModelSequence)->Arg(10)->Arg(1000);

// A wide or-group under a star, as mixed content in HTML is declared.
void BM_MatchModelMixed(benchmark::State& state) {
  const std::string model =
      "(#PCDATA|TT|I|B|BIG|SMALL|EM|STRONG|DFN|CODE|SAMP|KBD|VAR|CITE|ABBR|ACRONYM|A|IMG|OBJECT|BR|SCRIPT|MAP|Q|"
      "SUB|SUP|SPAN|BDO|INPUT|SELECT|TEXTAREA|LABEL|BUTTON)*";
  const std::string input = repeat("EMASTRONGCODEBR", int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(matchModel(model, input));
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * 5);
}
BENCHMARK(BM_MatchModelMixed)->Arg(10)->Arg(1000);

// An and-group, which restarts from its first member after each match.
void BM_MatchModelAndGroup(benchmark::State& state) {
  const std::string model = "(TITLE&ISINDEX?&BASE?&META*&LINK*)";
  const std::string input = "BASETITLE" + repeat("METALINK", int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(matchModel(model, input));
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_MatchModelAndGroup)->Arg(10)->Arg(100);

}  // namespace
