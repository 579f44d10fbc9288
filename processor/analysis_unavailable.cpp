// Stands in for the analysis until the driver is part of the build: the host
// learns that nothing was analysed instead of an empty success.
#include "processor/sgml_parser.h"
#include "stl/convert.h"

bool SGMLparser::analyzeDocument(const stl::_string<char>&, MessageSink* sink) {
  if (sink) {
    stl::_string<wchar_t> wide;
    stl::EntityConvert(stl::_string<char>("Document analysis is not available in this build, unable to continue."),
                       wide);
    sink->post(MessageSink::Fatal, wide, 0);
  }
  return false;
}
