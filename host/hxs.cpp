// The host services library: hands out the message sink that the host
// program installed. The sink is one per process; a host that analyses in
// several threads routes what it receives itself.
#include "host/services.h"

#include <atomic>
#include <new>

namespace {

std::atomic<MessageSink*> installedSink{nullptr};

class Data final : public zev::_hxs_data {
 public:
  void* service(uint32_t which) override {
    if (which == MessageSinkService) return installedSink.load(std::memory_order_acquire);
    return nullptr;
  }
};

class Services final : public HostServices {
 public:
  zev::_hxs_data* newData() override { return new (std::nothrow) Data(); }
};

Services services;

}  // namespace

extern "C" {

HXS_EXPORT HostServices* GetHXSInterface() { return &services; }

HXS_EXPORT void SetHXSMessageSink(MessageSink* sink) { installedSink.store(sink, std::memory_order_release); }

}
