// A host's side for tests: a sink that records every message and a provider
// that serves texts and records every call the plug-in makes.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/message_sink.h"
#include "host/resource.h"
#include "host/services.h"

namespace testhost {

struct Posted {
  uint32_t severity;
  std::string text;
  bool positioned;
};

class RecordingSink final : public MessageSink {
 public:
  void post(uint32_t severity, const stl::_string<wchar_t>& text, uint32_t reserved) override {
    EXPECT_EQ(reserved, 0u);
    posted.push_back({severity, narrow(text), false});
  }
  void postAt(uint32_t severity, const stl::_string<wchar_t>& text, uint32_t reserved, int32_t, int32_t,
              uint32_t reserved2) override {
    EXPECT_EQ(reserved | reserved2, 0u);
    posted.push_back({severity, narrow(text), true});
  }
  std::vector<Posted> posted;

 private:
  // The tests' texts are ASCII.
  static std::string narrow(const stl::_string<wchar_t>& w) {
    std::string s;
    for (int32_t i = 0; i < w.length(); ++i) s += char(w[i]);
    return s;
  }
};

// Installs a sink for the life of a test.
class InstalledSink {
 public:
  explicit InstalledSink(MessageSink* sink) { SetHXSMessageSink(sink); }
  ~InstalledSink() { SetHXSMessageSink(nullptr); }
};

class RecordingProvider final : public DedOzoz::ResourceProvider {
 public:
  struct Call {
    std::string what;
    uint32_t id;
    uint32_t a = 0;
    uint32_t b = 0;
    bool operator==(const Call&) const = default;
  };

  // A resource with one reference, for a RawResource to adopt.
  uint32_t add(std::string content) {
    const uint32_t id = next_++;
    contents_[id] = std::move(content);
    return id;
  }

  void acquire(uint32_t id) override { calls.push_back({"acquire", id}); }
  void release(uint32_t id) override { calls.push_back({"release", id}); }
  uint32_t notify(const DedOzoz::RawResource* r, uint32_t argument) override {
    calls.push_back({"notify", r->id, argument});
    return 7;
  }
  uint32_t size(const DedOzoz::RawResource* r) override {
    calls.push_back({"size", r->id});
    return uint32_t(contents_.at(r->id).size());
  }
  uint32_t read(const DedOzoz::RawResource* r, uint32_t offset, uint32_t length, char* buffer) override {
    calls.push_back({"read", r->id, offset, length});
    const std::string& c = contents_.at(r->id);
    EXPECT_LE(uint64_t(offset) + length, c.size()) << "read beyond the content";
    if (uint64_t(offset) + length <= c.size()) c.copy(buffer, length, offset);
    return length;
  }

  // The calls of one kind for id.
  std::vector<Call> callsOf(const std::string& what, uint32_t id) const {
    std::vector<Call> r;
    for (const Call& c : calls)
      if (c.what == what && c.id == id) r.push_back(c);
    return r;
  }

  std::vector<Call> calls;

 private:
  std::map<uint32_t, std::string> contents_;
  uint32_t next_ = 1;
};

}  // namespace testhost
