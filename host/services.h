// The host services library: the one import of the plug-in, leading to the
// host's message sink (service 2), and the setter a host program uses to
// install that sink.
#pragma once

#include <cstdint>

#include "host/message_sink.h"

#define HXS_EXPORT __attribute__((visibility("default")))

namespace zev {

// A handle on the host's services, made per request and deleted by whoever
// asked for it.
class _hxs_data {
 public:
  // The service numbered which, or null when the host offers none.
  static constexpr uint32_t MessageSinkService = 2;

  virtual ~_hxs_data() = default;
  virtual void* service(uint32_t which) = 0;
};

}  // namespace zev

class HostServices {
 public:
  // A new handle the caller owns and deletes; null when out of memory.
  virtual zev::_hxs_data* newData() = 0;

 protected:
  ~HostServices() = default;
};

extern "C" {

// The services of this process; never null.
HXS_EXPORT HostServices* GetHXSInterface();

// Installs the sink that service 2 returns from now on (null: none). The
// sink must outlive every analysis that may obtain it.
HXS_EXPORT void SetHXSMessageSink(MessageSink* sink);

}
