// An analyzer without a processor. No host can get one from the plug-in, so
// the analyzer is built from the core directly; it still reaches the sink
// through the services library, as in the plug-in.
#include <gtest/gtest.h>

#include "processor/sgml_analyzer.h"
#include "tests/host/recording_host.h"

namespace {

TEST(NullProcessorTest, AnalyzeSaysSoAndReturns16) {
  testhost::RecordingSink sink;
  testhost::InstalledSink installed(&sink);
  testhost::RecordingProvider provider;
  DedOzoz::RawResource resource(&provider, provider.add("<!DOCTYPE x>"), L"x.sgml");
  SGMLanalyzer analyzer(resource, nullptr);
  EXPECT_EQ(analyzer.analyze(), 16u);
  ASSERT_EQ(sink.posted.size(), 1u);
  EXPECT_EQ(sink.posted[0].severity, MessageSink::Fatal);
  EXPECT_EQ(sink.posted[0].text, "Error initializing SGML parser.");
  EXPECT_FALSE(sink.posted[0].positioned);
}

TEST(NullProcessorTest, WithoutSinkReturns16Silently) {
  testhost::RecordingProvider provider;
  DedOzoz::RawResource resource(&provider, provider.add(""), L"x.sgml");
  SGMLanalyzer analyzer(resource, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(analyzer.analyze(), 16u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
