// matchModel, the incremental ModelMatcher and requiredNames on arbitrary
// model and input texts: the input is the model, a NUL byte, then the
// concatenated generic identifiers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "doctype/content_model.h"
#include "fuzz/fuzz_support.h"
#include "stl/vector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInputSize) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(bytes, 0, size);
  const size_t split = nul ? size_t(static_cast<const char*>(nul) - bytes) : size;
  // Copies of exactly their length, so that a read past either end is seen.
  std::unique_ptr<char[]> model(new char[split]);
  std::memcpy(model.get(), bytes, split);
  const size_t inputSize = nul ? size - split - 1 : 0;
  std::unique_ptr<char[]> input(new char[inputSize]);
  if (inputSize) std::memcpy(input.get(), bytes + split + 1, inputSize);

  bool deep = false;
  const int32_t n = matchModel({model.get(), split}, {input.get(), inputSize}, &deep);
  if (n < 0 || size_t(n) > inputSize || (deep && n != 0)) {
    std::fprintf(stderr, "matchModel gave %d for an input of %zu (too deep: %d)\n", n, inputSize, int(deep));
    std::abort();
  }
  // Passing over the groups that cannot take the next name changes nothing,
  // the limits included. Not for a model that gave up: walking it again
  // would double the slowest units.
  if (!deep) {
    bool deepWalking = false;
    const int32_t walking = matchModelWalkingEveryGroup({model.get(), split}, {input.get(), inputSize}, &deepWalking);
    if (walking != n || deepWalking) {
      std::fprintf(stderr, "matchModel gave %d where walking every group gave %d (too deep: %d)\n", n, walking,
                   int(deepWalking));
      std::abort();
    }
  }
  // The incremental matcher, given the input's names one at a time, accepts
  // what matchModel accepts of each prefix (where neither gave up at a
  // limit: the two count their steps differently). Not for and-groups,
  // whose walks can each run to the step limit (a second or so), nor for a
  // model that already gave up.
  ModelMatcher matcher({model.get(), split});
  const bool andGroup = std::memchr(model.get(), '&', split) != nullptr;
  std::string_view rest(input.get(), deep || andGroup ? 0 : inputSize);
  for (int k = 0; k < 16 && !rest.empty(); ++k) {
    const size_t end = rest.find(NameSeparator);
    matcher.append(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    bool deepIncremental = false, deepFresh = false;
    const int32_t incremental = matcher.match(&deepIncremental);
    const int32_t fresh = matchModel({model.get(), split}, matcher.input().view(), &deepFresh);
    if (!deepIncremental && !deepFresh && incremental != fresh) {
      std::fprintf(stderr, "ModelMatcher gave %d where matchModel gave %d\n", incremental, fresh);
      std::abort();
    }
  }

  stl::_vector<stl::String> names;
  deep = false;
  (void)requiredNames({model.get(), split}, names, &deep);
  for (const stl::String* name : names) {
    if (name->length() > int32_t(split)) {
      std::fprintf(stderr, "required name longer than the model\n");
      std::abort();
    }
  }
  return 0;
}
