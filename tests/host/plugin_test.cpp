// The plug-in as a host sees it: loaded with dlopen, reached only through
// CreateProcessorInterface and the interfaces it hands out.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/processor.h"
#include "tests/host/recording_host.h"

namespace {

using testhost::InstalledSink;
using testhost::RecordingProvider;
using testhost::RecordingSink;
using Call = RecordingProvider::Call;

// Fixture shared by every test here: the library is loaded once for the whole suite and its entry
// point looked up once, while each test builds its own processors through newProcessor.
class PluginTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW resolves every symbol at load time, so an unresolved symbol fails here rather than
    // in the middle of a test; RTLD_LOCAL keeps the library's symbols out of the global namespace.
    handle_ = dlopen(SGMLPARSER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    create_ = reinterpret_cast<CreateProcessorInterfaceFn>(dlsym(handle_, "CreateProcessorInterface"));
    ASSERT_NE(create_, nullptr);
  }
  static void TearDownTestSuite() {
    // handle_ stays null when dlopen failed, so dlclose only ever sees a loaded library; resetting
    // it leaves no stale handle behind.
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }

  // The base path is one that does not exist; the returned processor is owned by the unique_ptr
  // and deleted when it goes out of scope.
  std::unique_ptr<DedOzoz::Processor> newProcessor() {
    const stl::_string<wchar_t> base(L"/nonexistent-sgmllint-test/");
    return std::unique_ptr<DedOzoz::Processor>(create_(&base));
  }

  static void* handle_;
  static CreateProcessorInterfaceFn create_;
};

void* PluginTest::handle_ = nullptr;
CreateProcessorInterfaceFn PluginTest::create_ = nullptr;

// Completed and Stopped both count as a finished analysis, so these tests hold whether or not the
// tiny documents validate.
bool isAnalysisResult(uint32_t r) { return r == DedOzoz::Analyzer::Completed || r == DedOzoz::Analyzer::Stopped; }

TEST_F(PluginTest, AcceptsExactlyTheThreeTypes) {
  auto processor = newProcessor();
  ASSERT_NE(processor, nullptr);
  struct Case {
    const wchar_t* type;
    bool accepted;
  };
  // Matching is exact and case-sensitive: no trimming, no prefix or suffix match, and the empty
  // type is refused.
  const Case cases[] = {
      {L"text/sgml", true},   {L"text/x-sgml", true}, {L"x-analyzer/sgml", true}, {L"TEXT/SGML", false},
      {L"Text/sgml", false},  {L"text/sgml ", false}, {L" text/sgml", false},     {L"text/sgm", false},
      {L"text/sgmlx", false}, {L"", false},           {L"text/xml", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.type << '"');
    EXPECT_EQ(processor->acceptsType(stl::_string<wchar_t>(c.type)), c.accepted);
  }
}

TEST_F(PluginTest, AnalyzerHoldsOneReferenceFromCreationToDestruction) {
  auto processor = newProcessor();
  RecordingSink sink;
  InstalledSink installed(&sink);
  RecordingProvider provider;
  // The provider hands out ids from 1 upward, each with one reference that the RawResource below
  // adopts.
  const uint32_t id = provider.add("<!DOCTYPE x>");
  {
    DedOzoz::RawResource resource(&provider, id, L"doc.sgml");
    std::unique_ptr<DedOzoz::Analyzer> analyzer(processor->createAnalyzer(resource));
    ASSERT_NE(analyzer, nullptr);
    // Creating the analyzer takes exactly one reference, before anything is analysed.
    EXPECT_EQ(provider.calls, (std::vector<Call>{{"acquire", id}}));

    EXPECT_TRUE(isAnalysisResult(analyzer->analyze()));
    // A second analyze must reuse the reference it already holds rather than acquire another.
    EXPECT_TRUE(isAnalysisResult(analyzer->analyze()));  // may be asked again
    EXPECT_EQ(provider.callsOf("acquire", id).size(), 1u);
    EXPECT_TRUE(provider.callsOf("release", id).empty());

    // Destroying the analyzer releases its one reference, and only then.
    analyzer.reset();
    EXPECT_EQ(provider.callsOf("release", id), (std::vector<Call>{{"release", id}}));
  }
  // The host's own record released its own reference; nothing else did.
  EXPECT_EQ(provider.callsOf("release", id).size(), 2u);
  // Two releases against one acquire: one from the analyzer, one from the RawResource's own
  // adopted reference.
  EXPECT_EQ(provider.callsOf("acquire", id).size(), 1u);
}

TEST_F(PluginTest, TwoAnalyzersOfOneProcessorEachReadTheirOwnResource) {
  auto processor = newProcessor();
  RecordingSink sink;
  InstalledSink installed(&sink);
  RecordingProvider provider;
  DedOzoz::RawResource first(&provider, provider.add("<!DOCTYPE a>"), L"a.sgml");
  DedOzoz::RawResource second(&provider, provider.add("<!DOCTYPE bb>\n"), L"b.sgml");
  std::unique_ptr<DedOzoz::Analyzer> a(processor->createAnalyzer(first));
  std::unique_ptr<DedOzoz::Analyzer> b(processor->createAnalyzer(second));
  ASSERT_TRUE(a && b);

  EXPECT_TRUE(isAnalysisResult(a->analyze()));
  a.reset();
  EXPECT_TRUE(isAnalysisResult(b->analyze()));
  // Each resource is read whole in a single call from offset 0: 12 bytes for "<!DOCTYPE a>", 14
  // for "<!DOCTYPE bb>\n"; destroying a released only the first resource.
  EXPECT_EQ(provider.callsOf("read", first.id), (std::vector<Call>{{"read", first.id, 0, 12}}));
  EXPECT_EQ(provider.callsOf("read", second.id), (std::vector<Call>{{"read", second.id, 0, 14}}));
  EXPECT_EQ(provider.callsOf("release", first.id).size(), 1u);
  EXPECT_TRUE(provider.callsOf("release", second.id).empty());
  b.reset();
  EXPECT_EQ(provider.callsOf("release", second.id).size(), 1u);
}

TEST_F(PluginTest, EmptyResourceIsReadWithoutErrorAndStopsTheAnalysis) {
  auto processor = newProcessor();
  RecordingSink sink;
  InstalledSink installed(&sink);
  RecordingProvider provider;
  DedOzoz::RawResource resource(&provider, provider.add(""), L"empty.sgml");
  std::unique_ptr<DedOzoz::Analyzer> analyzer(processor->createAnalyzer(resource));
  // Even empty content is read, as one call of length 0 at offset 0, and the analysis stops with a
  // fatal message that has no position.
  EXPECT_EQ(analyzer->analyze(), DedOzoz::Analyzer::Stopped);
  EXPECT_EQ(provider.callsOf("read", resource.id), (std::vector<Call>{{"read", resource.id, 0, 0}}));
  ASSERT_FALSE(sink.posted.empty());
  EXPECT_EQ(sink.posted.back().severity, MessageSink::Fatal);
  EXPECT_EQ(sink.posted.back().text, "Validation error, unable to validate document.");
  EXPECT_FALSE(sink.posted.back().positioned);
}

TEST_F(PluginTest, LargeResourceIsReadWholeInOrderAndNeverBeyondItsEnd) {
  auto processor = newProcessor();
  RecordingSink sink;
  InstalledSink installed(&sink);
  RecordingProvider provider;
  // 13 + 100000 bytes; reads may be split, but each must start where the last ended and together
  // cover the text exactly, while the provider's own check flags any read past the end.
  const std::string text = "<!DOCTYPE x>\n" + std::string(100000, ' ');
  DedOzoz::RawResource resource(&provider, provider.add(text), L"large.sgml");
  std::unique_ptr<DedOzoz::Analyzer> analyzer(processor->createAnalyzer(resource));
  EXPECT_TRUE(isAnalysisResult(analyzer->analyze()));
  EXPECT_EQ(provider.callsOf("size", resource.id).size(), 1u);
  uint32_t covered = 0;
  for (const Call& c : provider.callsOf("read", resource.id)) {
    EXPECT_EQ(c.a, covered);
    covered += c.b;
  }
  EXPECT_EQ(covered, text.size());
}

TEST_F(PluginTest, WithoutSinkTheAnalysisStillReturnsItsCode) {
  auto processor = newProcessor();
  RecordingSink unused;
  RecordingProvider provider;
  DedOzoz::RawResource resource(&provider, provider.add(""), L"empty.sgml");
  std::unique_ptr<DedOzoz::Analyzer> analyzer(processor->createAnalyzer(resource));
  // No sink is installed; standard output is captured and thrown away, and the recording sink that
  // was never installed must stay empty.
  testing::internal::CaptureStdout();
  EXPECT_EQ(analyzer->analyze(), DedOzoz::Analyzer::Stopped);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(unused.posted.empty());
}

TEST_F(PluginTest, TrivialSlotsAndNotifyForwardToTheProvider) {
  auto processor = newProcessor();
  RecordingProvider provider;
  DedOzoz::RawResource resource(&provider, provider.add("x"), L"x.sgml");
  std::unique_ptr<DedOzoz::Analyzer> analyzer(processor->createAnalyzer(resource));
  // ready answers 1; suspend and resume leave nothing to check; notify forwards its argument 42 to
  // the provider but returns 0 although the provider answered 7.
  EXPECT_EQ(analyzer->ready(), 1u);
  analyzer->suspend();
  analyzer->resume();
  EXPECT_EQ(analyzer->notify(42), 0u);  // the provider's answer is not passed on
  EXPECT_EQ(provider.callsOf("notify", resource.id), (std::vector<Call>{{"notify", resource.id, 42}}));
}

TEST_F(PluginTest, ProcessorsAreIndependent) {
  auto one = newProcessor();
  auto two = newProcessor();
  ASSERT_TRUE(one && two);
  EXPECT_NE(one.get(), two.get());
  RecordingSink sink;
  InstalledSink installed(&sink);
  RecordingProvider provider;
  DedOzoz::RawResource resource(&provider, provider.add("<!DOCTYPE x>"), L"x.sgml");
  std::unique_ptr<DedOzoz::Analyzer> analyzer(two->createAnalyzer(resource));
  // The processor that did not create the analyzer is destroyed before the analysis runs.
  one.reset();  // the other processor's analyzer is unaffected
  EXPECT_TRUE(isAnalysisResult(analyzer->analyze()));
}

}  // namespace
