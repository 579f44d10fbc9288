// The analyzer: one per resource, holding a reference on it for its whole
// life and a plain pointer to the processor that made it.
#pragma once

#include <cstdint>

#include "host/processor.h"
#include "host/resource.h"

class SGMLparser;

class SGMLanalyzer final : public DedOzoz::Analyzer {
 public:
  // Takes a reference on resource (the copy acquires it). parser may be null:
  // analyze then says so and returns NoProcessor.
  SGMLanalyzer(const DedOzoz::RawResource& resource, SGMLparser* parser);
  // Releases the reference; the processor is not touched.
  ~SGMLanalyzer() override = default;
  SGMLanalyzer(const SGMLanalyzer&) = delete;
  SGMLanalyzer& operator=(const SGMLanalyzer&) = delete;

  // Completed when the analysis ran to its end (findings were reported),
  // Stopped when it stopped early, NoProcessor without a processor.
  uint32_t analyze() noexcept override;
  uint32_t ready() noexcept override;
  void suspend() noexcept override;
  void resume() noexcept override;
  uint32_t notify(uint32_t argument) noexcept override;

  DedOzoz::RawResource resource;
  SGMLparser* parser;  // not owned
};
