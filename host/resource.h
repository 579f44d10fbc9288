// The host's resources: the provider that owns their bytes and counts their
// references, and the handle a plug-in copies to hold one.
#pragma once

#include <cstdint>

#include "stl/string.h"

namespace DedOzoz {

class RawResource;

class ResourceProvider {
 public:
  // Reference counting of resource id.
  virtual void acquire(uint32_t id) = 0;
  virtual void release(uint32_t id) = 0;
  // A host-defined notification about the resource, forwarded from the
  // analyzer; the result is ignored by the plug-in.
  virtual uint32_t notify(const RawResource* resource, uint32_t argument) = 0;
  // Bytes of the resource's content.
  virtual uint32_t size(const RawResource* resource) = 0;
  // Copies length bytes of the content from offset into buffer; the result
  // is ignored by the plug-in.
  virtual uint32_t read(const RawResource* resource, uint32_t offset, uint32_t length, char* buffer) = 0;

 protected:
  ~ResourceProvider() = default;
};

// A counted reference on a resource: a copy acquires one, destruction
// releases one.
class RawResource {
 public:
  static constexpr uint32_t ReleasedId = 0xFFFFFFFF;

  // Adopts a reference the host already holds on id; no acquire here.
  RawResource(ResourceProvider* p, uint32_t resourceId, const stl::_string<wchar_t>& resourceName,
              uint8_t resourceFlag = 0)
      : provider(p), id(resourceId), name(resourceName), flag(resourceFlag) {}
  RawResource(const RawResource& other)
      : provider(other.provider), id(other.id), name(other.name), flag(other.flag) {
    if (provider) provider->acquire(id);
  }
  RawResource& operator=(const RawResource&) = delete;
  ~RawResource() {
    if (provider) provider->release(id);
    id = ReleasedId;
  }

  ResourceProvider* provider;
  uint32_t id;
  stl::_string<wchar_t> name;
  uint8_t flag;
};

}  // namespace DedOzoz
