// The plug-in's one export.
#include <memory>
#include <new>

#include "host/processor.h"
#include "processor/sgml_parser.h"

// Takes the host's base directory, creates the SGML processor for it and returns it to the host as
// the plug-in's Processor.
extern "C" __attribute__((visibility("default"))) DedOzoz::Processor* CreateProcessorInterface(
    const stl::_string<wchar_t>* baseDirectory) noexcept {
  // A null baseDirectory is read as an empty one.
  const stl::_string<wchar_t> none;
  std::unique_ptr<SGMLparser> processor(new (std::nothrow) SGMLparser(baseDirectory ? *baseDirectory : none));
  // Ownership passes to the host; the result is null when allocation failed.
  return processor.release();
}
