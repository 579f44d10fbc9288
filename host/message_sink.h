// The host's message sink: where every message of an analysis ends up, with
// its severity and, for a place in the document, a 0-based line and column.
#pragma once

#include <cstdint>

#include "stl/string.h"

class MessageSink {
 public:
  // Severities the host and the plug-in share; any other number is passed
  // through unchanged.
  static constexpr uint32_t Information = 1;
  static constexpr uint32_t Warning = 2;
  static constexpr uint32_t Error = 8;
  static constexpr uint32_t Fatal = 16;

  // A message without a position; reserved is 0.
  virtual void post(uint32_t severity, const stl::_string<wchar_t>& text, uint32_t reserved) = 0;
  // A message at a 0-based line and column of the document; both reserved
  // arguments are 0.
  virtual void postAt(uint32_t severity, const stl::_string<wchar_t>& text, uint32_t reserved, int32_t line,
                      int32_t column, uint32_t reserved2) = 0;

 protected:
  // The host owns its sink; the plug-in never deletes one.
  ~MessageSink() = default;
};
