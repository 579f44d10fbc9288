#include "doctype/content_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "grammar/sgml_rules.h"
#include "parse/limits.h"

namespace {

// A copy of text in a buffer of exactly its size, with no terminating NUL:
// under AddressSanitizer any read past the text is caught.
class ExactText {
 public:
  explicit ExactText(const std::string& s) : size_(s.size()), data_(new char[s.size() ? s.size() : 1]) {
    if (!s.empty()) std::memcpy(data_.get(), s.data(), s.size());
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  size_t size_;
  std::unique_ptr<char[]> data_;
};

// Matches children given as names between spaces ("A B"); returns how many
// of them the model accepts.
int32_t match(const std::string& model, const std::string& names, bool* deep = nullptr) {
  std::string input;
  size_t count = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == ' ') continue;
    size_t j = names.find(' ', i);
    if (j == std::string::npos) j = names.size();
    input.append(names, i, j - i);
    input += NameSeparator;
    ++count;
    i = j;
  }
  ExactText m(model), in(input);
  int32_t accepted = matchModel(m.view(), in.view(), deep);
  int32_t n = 0;
  for (int32_t k = 0; k < accepted; ++k)
    if (input[size_t(k)] == NameSeparator) ++n;
  return n;
}

struct MatchCase {
  const char* model;
  const char* input;
  int32_t accepted;
};

TEST(ContentModelTest, MatchesGreedilyWithoutBacktracking) {
  const MatchCase cases[] = {
      {"(A,B)", "A B", 2},
      {"(A,B)", "A", 1},  // a prefix of what the model requires
      {"(A,B)", "B", 0},
      {"(A|A,B)", "A B", 2},  // the longest alternative
      {"(A,B|A)", "A B", 2},
      {"(A&B)", "B A A", 3},  // and-group members repeat freely
      {"(#PCDATA|EM)*", "EM EM", 2},
      {"(#PCDATA)", "EM", 0},
      {"(A*,B)", "A A A B", 4},
      {"(A+)", "B", 0},
      {"(A+)", "A A B", 2},
      {"(AB)", "A B", 0},  // names run together: children A then B
      {"(A,B?,C)", "A C", 2},
      {"(A,B?,C)", "A B C", 3},
      {"(A,(B|C)*,D)", "A C B C D", 5},
      {"(A,(B,C)+)", "A B C B C", 5},
      {"(A,(B,C)+)", "A", 1},
      {"(A,B)", "", 0},
      {"(A|B)", "C", 0},
      {"((A|B),C)", "B C", 2},
      // No backtracking: A* takes every A, so the A that follows is refused.
      {"(A*,A)", "A A", 2},
      {"(A*,A,B)", "A A B", 2},
      // A name matches by its bytes, as a whole name.
      {"(A,B)", "A X B", 1},
      // Only whole names: children IT then EM are not the name ITEM.
      {"(ITEM)", "IT EM", 0},
      {"(TT,ITEMIZE)", "TT ITEMIZE", 2},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " against " + c.input);
    bool deep = false;
    EXPECT_EQ(match(c.model, c.input, &deep), c.accepted);
    EXPECT_FALSE(deep);
  }
}

TEST(ContentModelTest, AndGroupsEndAndReachEveryMember) {
  const MatchCase cases[] = {
      {"(A?&B)", "B", 1},
      {"(A&B?&C?)", "A C", 2},
      {"(A&B?&C?)", "C A", 2},
      {"(A&B?&C?)", "C B A", 3},
      {"(A?&B?&C)", "C", 1},
      {"(A*&B)", "B A A B", 4},
      {"(TITLE&ISINDEX?&BASE?)", "TITLE BASE", 2},
      {"(TITLE&ISINDEX?&BASE?)", "BASE ISINDEX TITLE", 3},
      {"(A&B)", "A C", 1},
      {"(A&B)", "", 0},
      {"(A?&B?)", "C", 0},
      {"(X,(A?&B),Y)", "X B Y", 3},
      // "|" sets pos back and "&" restarts: mixed in one group, the walk
      // still ends, at the longest pass seen.
      {"(A|B&C)", "C A B", 2},
      {"(A|B&C)", "B B B B", 4},
      {"(A?|B?&C?)", "C C D", 1},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " against " + c.input);
    EXPECT_EQ(match(c.model, c.input), c.accepted);
  }
}

TEST(ContentModelTest, GroupsThatCanMatchNothingDoNotFail) {
  const MatchCase cases[] = {
      {"(A,(B?,C?),D)", "A D", 2},
      {"(A,(B?,C?),D)", "A C D", 3},
      {"(A,(B?|C),D)", "A D", 2},
      {"(A,(B*)+,D)", "A D", 2},
      {"(A,((B?))+,D)", "A D", 2},
      {"(A,(#PCDATA),D)", "A D", 2},
      // The inclusion rewrite puts "(X)*" around every token.
      {"(((X)*,(T,(X)*)),((X)*,(H?,(X)*)),((X)*,(C?,(X)*)))", "T C", 2},
      {"(((X)*,(T,(X)*)),((X)*,(H?,(X)*)),((X)*,(C?,(X)*)))", "T X H X C", 5},
      // Groups that cannot match nothing still fail.
      {"(A,(B,C?),D)", "A D", 1},
      {"(A,(B|C),D)", "A D", 1},
      {"(A,(B?,C)+,D)", "A D", 1},
      {"(A,(B?&C),D)", "A D", 1},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " against " + c.input);
    EXPECT_EQ(match(c.model, c.input), c.accepted);
  }
}

TEST(ContentModelTest, HostileModelTextsStayInsideTheText) {
  const char* models[] = {
      "",       "(",       ")",        "((",      "))",     "(A",      "A)",       "(A,",     "(A|",
      "(A&",    "(,)",     "(|)",      "(&)",     "()",     "()*",     "()+",      "(*)",     "(+)",
      "*",      "+",       "?",        "A*",      "(A)(B)", "A(B)",    ")A(",      "(A))B)",  "((A)",
      "(A&&B)", "(A||B)",  "(A,,B)",   "(A?\?)",   "&",      "|A",      "&A&",      "(A|&B)*", "(&A)+",
      "(((",    ")))(((", "(A*)+*",   "(()*)*", "((&)*)+", "(A,(B",  "(#PCDATA", "(A&B)*(", "(A|B",
  };
  const char* inputs[] = {"", "A", "A B", "B A", "A A A A", "A B A B X"};
  for (const char* model : models) {
    for (const char* input : inputs) {
      SCOPED_TRACE(std::string(model) + " against " + input);
      int32_t n = match(model, input);
      EXPECT_GE(n, 0);
      EXPECT_LE(n, int32_t(std::string(input).size()));
      stl::_vector<stl::String> out;
      ExactText m(model);
      (void)requiredNames(m.view(), out);
    }
  }
  // Unbalanced text that still holds a usable prefix is read as far as it goes.
  EXPECT_EQ(match("(A,B", "A B"), 2);
  EXPECT_EQ(match("(A,B))", "A B"), 2);
}

TEST(ContentModelTest, NestingPastTheLimitFailsCleanly) {
  auto nested = [](int32_t depth, const std::string& indicator) {
    std::string s;
    for (int32_t i = 0; i < depth; ++i) s += "(";
    s += "A";
    for (int32_t i = 0; i < depth; ++i) s += ")" + indicator;
    return s;
  };
  for (const char* indicator : {"", "*", "+", "?"}) {
    SCOPED_TRACE(indicator);
    bool deep = false;
    EXPECT_EQ(match(nested(parse::MaxModelDepth, indicator), "A", &deep), 1);
    EXPECT_FALSE(deep);

    deep = false;
    EXPECT_EQ(match(nested(10000, indicator), "A", &deep), 0);
    EXPECT_TRUE(deep);

  }
  // An optional group requires nothing and is not walked into.
  for (const char* indicator : {"", "+"}) {
    SCOPED_TRACE(indicator);
    bool deep = false;
    stl::_vector<stl::String> out;
    ExactText m(nested(10000, indicator));
    EXPECT_FALSE(requiredNames(m.view(), out, &deep));
    EXPECT_TRUE(deep);
    EXPECT_EQ(out.count(), 0);
  }
  // Only openings, and deep groups that can match nothing.
  bool deep = false;
  EXPECT_EQ(match(std::string(10000, '('), "A", &deep), 0);
  EXPECT_TRUE(deep);
  deep = false;
  EXPECT_EQ(match("(X," + nested(10000, "?") + ",Y)", "X Y", &deep), 0);
  EXPECT_TRUE(deep);
  // Deep nesting with repetition at every level, within the limit, still ends.
  deep = false;
  EXPECT_EQ(match(nested(parse::MaxModelDepth, "*"), "A A A B", &deep), 3);
  EXPECT_FALSE(deep);
}

// A random model over the names A, B, C, AB and #PCDATA: groups nested up to
// three deep, any connectors mixed in one group, any indicators.
std::string randomModel(uint32_t& state, int32_t depth = 0) {
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  const char* names[] = {"A", "B", "C", "AB", "#PCDATA"};
  const char* connectors[] = {",", "|", "&"};
  const char* indicators[] = {"", "", "?", "*", "+"};
  std::string s = "(";
  const uint32_t tokens = 1 + next(4);
  for (uint32_t t = 0; t < tokens; ++t) {
    if (t > 0) s += connectors[next(3)];
    if (depth < 3 && next(3) == 0)
      s += randomModel(state, depth + 1);
    else
      s += std::string(names[next(5)]) + indicators[next(5)];
  }
  return s + ")" + indicators[next(5)];
}

// The incremental matcher against matchModel over the same input, while the
// input grows a name at a time, loses names at its end, or is cleared for
// the next element, as validation builds it: random models, the hostile texts, and real models (the HTML 4.01
// BODY model after its inclusions are rewritten, which repeats one wide
// or-group of sequences).
TEST(ContentModelTest, IncrementalMatcherAgreesWithMatchModelAsTheInputChanges) {
  std::vector<std::string> models = {
      "(TITLE,AUTHOR+,SECTION+)",
      "(#PCDATA|EM|A|B|STRONG)*",
      "(((INS|DEL)*,(P,(INS|DEL)*))|((INS|DEL)*,(H1,(INS|DEL)*))|((INS|DEL)*,(UL,(INS|DEL)*)))+",
      "(TITLE&ISINDEX?&BASE?&META*)",
      "(A|B&C)",
      "(A,(B?,C?),D)",
      "((X)*,(B,(X)*)?)",
      // One repeated or-group of names, matched by lookup: names that begin
      // others, an empty name, one name, "+".
      "(A|AB|B)*",
      "(AB|A|)+",
      "(X)*",
      "(P|H1|UL|INS|#PCDATA)+",
      "(|)*",
  };
  const char* hostile[] = {"(", ")", "(A", "A)", "(A|&B)*", "(&A)+", "(A*)+*", "(()*)*", "((&)*)+", "(A&B)*(", "A*"};
  models.insert(models.end(), std::begin(hostile), std::end(hostile));
  uint32_t state = 99;
  for (int i = 0; i < 300; ++i) models.push_back(randomModel(state));

  const char* names[] = {"A", "B", "C", "AB", "D", "P", "H1", "UL", "INS", "TITLE", "AUTHOR", "SECTION", "EM", "X"};
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    // Made from a pattern matcher, as validation makes one per element.
    const ModelMatcher pattern(model);
    const std::unique_ptr<ModelMatcher> made = pattern.fresh();
    ModelMatcher& m = *made;
    std::vector<int32_t> boundaries;  // where each name of the input starts
    for (int step = 0; step < 60; ++step) {
      state = state * 1103515245u + 12345u;
      const uint32_t r = (state >> 16) % 100;
      if (r >= 97 && !boundaries.empty()) {
        // Given back when its element closes and taken for the next one.
        m.clear();
        boundaries.clear();
      } else if (r < 70 || boundaries.empty()) {
        boundaries.push_back(m.length());
        m.append(names[r % (sizeof names / sizeof names[0])]);
      } else {
        // Mostly the name just added, as when a child is refused.
        const size_t keep = r < 90 ? boundaries.size() - 1 : size_t(r) % boundaries.size();
        m.truncate(boundaries[keep]);
        boundaries.resize(keep);
      }
      bool deepFresh = false, deepIncremental = false;
      ExactText input(m.input().c_str());
      const int32_t fresh = matchModel(model, input.view(), &deepFresh);
      ASSERT_EQ(m.match(&deepIncremental), fresh) << "after step " << step << " on \"" << m.input().c_str() << "\"";
      ASSERT_EQ(deepIncremental, deepFresh);
      if (m.length() <= m.answeredAlikeUpTo()) {
        ASSERT_FALSE(deepFresh) << "answered alike, yet a walk gave up";
      }
    }
  }
}

// The children of one element can run to hundreds of thousands: the input
// makes room for them by doubling, not a name at a time.
TEST(ModelMatcherTest, RoomForALongInputGrowsByDoubling) {
  const ModelMatcher pattern("(P)*");
  const std::unique_ptr<ModelMatcher> m = pattern.fresh();
  int32_t capacity = m->input().capacity(), changes = 0;
  for (int i = 0; i < 100000; ++i) {
    m->append(i % 2 ? "P" : "PARA");
    if (m->input().capacity() != capacity) {
      capacity = m->input().capacity();
      ++changes;
    }
  }
  EXPECT_LE(changes, 20);
  EXPECT_EQ(m->length(), 50000 * 2 + 50000 * 5);
}

// A walk that passes over the groups that cannot take the next name finds
// what walking every group finds, gives up where it gives up, and does so
// whether or not it learnt the group's walk first: the models and inputs of
// the test above, models whose wide or-groups are passed over most, and
// groups nested to the depth limit, where a group deep enough to stop the
// walk must still be walked.
TEST(ContentModelTest, PassingOverGroupsChangesNoResult) {
  std::vector<std::string> models = {
      "(((INS|DEL)*,(P,(INS|DEL)*))|((INS|DEL)*,(H1,(INS|DEL)*))|((INS|DEL)*,(UL,(INS|DEL)*)))+",
      "(TITLE,(P|UL|H1)*,(SECTION)*)",
      "((A,B)|(AB,C)|(B)|(C?,D))*",
      "((A&B)|(C&(D|AB))|(X)+)*",
      "((A)?,(B)*,(C)+)",
      "(A,(B|(C,(D|(P)))),X)+",
  };
  const char* hostile[] = {"(", ")", "(A", "A)", "(A|&B)*", "(&A)+", "(A*)+*", "(()*)*", "((&)*)+", "(A&B)*(", "A*",
                           "((A B)|C)*", "(( )|A)*", "((A)(B))*"};
  models.insert(models.end(), std::begin(hostile), std::end(hostile));
  uint32_t state = 7;
  for (int i = 0; i < 300; ++i) models.push_back(randomModel(state));
  auto nested = [](int32_t depth) {
    std::string s;
    for (int32_t i = 0; i < depth; ++i) s += "((X)|";
    s += "A";
    for (int32_t i = 0; i < depth; ++i) s += ")*";
    return s;
  };
  models.push_back(nested(parse::MaxModelDepth - 2));
  models.push_back(nested(parse::MaxModelDepth - 1));
  models.push_back(nested(parse::MaxModelDepth));

  const char* names[] = {"A", "B", "C", "AB", "D", "P", "H1", "UL", "INS", "DEL", "X", "TITLE", "SECTION"};
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    for (int k = 0; k < 20; ++k) {
      std::string input;
      state = state * 1103515245u + 12345u;
      for (uint32_t n = (state >> 16) % 12; n > 0; --n) {
        state = state * 1103515245u + 12345u;
        input += names[(state >> 16) % (sizeof names / sizeof names[0])];
        input += NameSeparator;
      }
      SCOPED_TRACE(input);
      const ExactText m(model), in(input);
      bool deepSkipping = false, deepWalking = false;
      const int32_t skipping = matchModel(m.view(), in.view(), &deepSkipping);
      ASSERT_EQ(skipping, matchModelWalkingEveryGroup(m.view(), in.view(), &deepWalking));
      ASSERT_EQ(deepSkipping, deepWalking);
    }
  }

  // Limits: the step limit is met at the same walks.
  std::ifstream file(std::string(SGML_SOURCE_DIR) + "/tests/fuzz/model/and-groups-restarting-exponentially",
                     std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const size_t nul = bytes.find('\0');
  ASSERT_NE(nul, std::string::npos);
  const ExactText model(bytes.substr(0, nul)), input(bytes.substr(nul + 1));
  bool deepSkipping = false, deepWalking = false;
  EXPECT_EQ(matchModel(model.view(), input.view(), &deepSkipping),
            matchModelWalkingEveryGroup(model.view(), input.view(), &deepWalking));
  EXPECT_EQ(deepSkipping, deepWalking);
}

// Inputs answered alike by every matcher of a model are those no walk can
// give up on: none for a model whose walks go back ("&"), reach past an
// unpaired "(" or nest deep, none for a model matched by lookup, and fewer
// the more repetitions nest inside one another.
TEST(ContentModelTest, InputsAnsweredAlikeAreOnlyThoseNoWalkCanGiveUpOn) {
  auto alike = [](const std::string& model) { return ModelMatcher(model).answeredAlikeUpTo(); };
  EXPECT_EQ(alike("(TITLE,(P|LIST|FIGURE)*,SECTION*)"), ModelMatcher::MaxAlikeInput);
  EXPECT_EQ(alike("(#PCDATA|EM|XREF)*"), 0);
  EXPECT_EQ(alike("(TITLE&ISINDEX?&BASE?)"), 0);
  EXPECT_EQ(alike("((A,B)|C"), 0);
  std::string nested = "A";
  for (int i = 0; i < 100; ++i) nested = "(" + nested + ",B)";
  EXPECT_EQ(alike(nested), 0);
  // Or-groups of repetitions inside repetitions, m members a level.
  std::function<std::string(int, int)> level = [&](int k, int m) {
    if (k == 0) return std::string("(A)*");
    std::string s = "(";
    for (int i = 0; i < m; ++i) s += (i ? "|" : "") + level(k - 1, m);
    return s + ")*";
  };
  EXPECT_EQ(alike(level(1, 4)), ModelMatcher::MaxAlikeInput);
  EXPECT_GT(alike(level(2, 4)), 0);
  EXPECT_LT(alike(level(2, 4)), ModelMatcher::MaxAlikeInput);
  EXPECT_LT(alike(level(3, 4)), alike(level(2, 4)));
  EXPECT_EQ(alike(level(4, 16)), 0);

  // A model whose walks give up within a few names: none.
  std::ifstream file(std::string(SGML_SOURCE_DIR) + "/tests/fuzz/model/and-groups-restarting-exponentially",
                     std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_NE(bytes.find('\0'), std::string::npos);
  EXPECT_EQ(alike(bytes.substr(0, bytes.find('\0'))), 0);
}

// An or-group's members that cannot take a name are passed over together,
// counted as walking them counts: the step limit is met at the same input
// as when every member is walked.
TEST(ContentModelTest, MembersPassedOverCountTheStepsOfWalkingThem) {
  std::string model = "(";
  const char* members[] = {"(X)|", "(Y,Z)|", "(X?)|", "((Y)*,Z)|"};
  for (int k = 0; k < 1000; ++k) model += members[k % 4];
  model += "(A))*";
  const ExactText m(model);
  auto names = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "A ";
    return s;
  };
  auto givesUp = [&](int n) {
    const ExactText in(names(n));
    bool deep = false;
    (void)matchModel(m.view(), in.view(), &deep);
    return deep;
  };
  // The fewest names at which passing over members gives up.
  int fits = 1, stops = 1 << 14;
  ASSERT_FALSE(givesUp(fits));
  ASSERT_TRUE(givesUp(stops));
  while (fits + 1 < stops) {
    const int middle = (fits + stops) / 2;
    (givesUp(middle) ? stops : fits) = middle;
  }
  for (int n : {fits, stops}) {
    SCOPED_TRACE(n);
    const ExactText in(names(n));
    bool deepSkipping = false, deepWalking = false;
    EXPECT_EQ(matchModel(m.view(), in.view(), &deepSkipping),
              matchModelWalkingEveryGroup(m.view(), in.view(), &deepWalking));
    EXPECT_EQ(deepSkipping, deepWalking);
  }
}

std::vector<std::string> required(const char* model, bool* result = nullptr) {
  stl::_vector<stl::String> out;
  bool ok = requiredNames(model, out);
  if (result) *result = ok;
  std::vector<std::string> names;
  for (stl::String* s : out) names.emplace_back(s->c_str());
  return names;
}

TEST(ContentModelTest, WalksPastTheStepLimitGiveUp) {
  // A model the content model fuzz target found: hundreds of unpaired "("
  // between "&" connectors, each group walked again for every restart of the
  // and-groups around it. It gives up instead of running for seconds.
  std::ifstream in(std::string(SGML_SOURCE_DIR) + "/tests/fuzz/model/and-groups-restarting-exponentially",
                   std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t nul = bytes.find('\0');
  ASSERT_NE(nul, std::string::npos);
  const ExactText model(bytes.substr(0, nul));
  const ExactText input(bytes.substr(nul + 1));
  bool deep = false;
  EXPECT_EQ(matchModel(model.view(), input.view(), &deep), 0);
  EXPECT_TRUE(deep);

  // An ordinary model over a million children stays well within the limit.
  std::string children;
  for (int32_t i = 0; i < 500000; ++i) children += "P Q ";
  deep = false;
  EXPECT_EQ(match("(#PCDATA|P|Q)*", children, &deep), 1000000);
  EXPECT_FALSE(deep);
}

TEST(ContentModelTest, RequiredNamesInTheOrderFound) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* model;
    Names names;
  } cases[] = {
      {"(A,B?,C+,D*)", {"A", "C"}},
      {"(A|B)", {}},
      {"((A,B),C)", {"A", "B", "C"}},
      {"(A,(B,C),D)", {"B", "C", "A", "D"}},
      {"(A,(B|C),D)", {"A", "D"}},
      {"(A,(B,C)?,D)", {"A", "D"}},
      {"(A,(B,C)+,D)", {"B", "C", "A", "D"}},
      {"(A&B&C?)", {"A", "B"}},
      {"(#PCDATA)", {"#PCDATA"}},
      {"(HEAD,BODY)", {"HEAD", "BODY"}},
      {"(A,,B)", {"A", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(required(c.model), c.names);
  }
  bool ok = true;
  EXPECT_EQ(required("(A,(B", &ok), Names{});
  EXPECT_FALSE(ok);
}

// What a pattern's matchers accept of names ("A B" for A, B).
int32_t acceptedBy(const ModelMatcher& pattern, const std::vector<std::string>& names) {
  std::unique_ptr<ModelMatcher> m = pattern.fresh();
  for (const std::string& n : names) m->append(n);
  return m->match();
}

TEST(ModelPatternsTest, OneReadingPerModelTextKeptWithinItsBounds) {
  ModelPatterns p;
  const std::shared_ptr<const ModelMatcher> ab = p.matcher("(A,B)");
  EXPECT_EQ(p.matcher("(A,B)"), ab);
  const std::shared_ptr<const ModelMatcher> ba = p.matcher("(B,A)");
  EXPECT_NE(ba, ab);
  EXPECT_EQ(acceptedBy(*ab, {"A", "B"}), 4);
  EXPECT_EQ(acceptedBy(*ba, {"A", "B"}), 0);
  EXPECT_EQ(p.required("(A,B)")->names.count(), 2);
  EXPECT_EQ(p.required("(B|A)")->names.count(), 0);

  // Past the bound in models, or in their text, everything kept is dropped;
  // what was handed out stays with its holders.
  for (size_t i = 0; i < ModelPatterns::MaxModels; ++i) (void)p.matcher("(X" + std::to_string(i) + ")");
  EXPECT_LE(p.size(), ModelPatterns::MaxModels + 2);
  EXPECT_NE(p.matcher("(A,B)"), ab);
  EXPECT_EQ(acceptedBy(*ab, {"A", "B"}), 4);
  const std::string longModel = "(" + std::string(ModelPatterns::MaxKeptModel - 4, 'L');
  const std::shared_ptr<const ModelMatcher> first = p.matcher(longModel + "0)");
  EXPECT_EQ(p.matcher(longModel + "0)"), first);
  for (size_t i = 1; i * ModelPatterns::MaxKeptModel <= ModelPatterns::MaxModelText; ++i)
    (void)p.matcher(longModel + std::to_string(i) + ")");
  EXPECT_NE(p.matcher(longModel + "0)"), first);
  // A longer model is read for its caller alone, and still read right.
  const std::string tooLong = "(" + std::string(ModelPatterns::MaxKeptModel, 'L') + ",B)";
  const std::shared_ptr<const ModelMatcher> once = p.matcher(tooLong);
  EXPECT_NE(p.matcher(tooLong), once);
  EXPECT_EQ(acceptedBy(*once, {std::string(ModelPatterns::MaxKeptModel, 'L'), "B"}),
            int32_t(ModelPatterns::MaxKeptModel) + 3);
  EXPECT_EQ(p.required(tooLong)->names.count(), 2);
}

// Start tags as validation leaves them under an element's start tag.
class ContentTreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { rules_ = new SGMLrules(); }
  static void TearDownTestSuite() {
    delete rules_;
    rules_ = nullptr;
  }

  ParseNode* node(const ParseRule* rule, const char* text = "") {
    auto s = std::make_unique<_Storage>();
    s->rule = rule;
    s->text = text;
    return new ParseNode(std::move(s));
  }
  // A "[14] start-tag" holding "[29]" > "[30]" > "[55]" with the name.
  ParseNode* startTag(const char* name) {
    ParseNode* tag = node(rules_->startTag.get());
    ParseNode* gis = node(rules_->genericIdentifierSpecification.get());
    ParseNode* gi = node(rules_->genericIdentifier.get());
    gi->appendChild(node(rules_->name.get(), name));
    gis->appendChild(gi);
    tag->appendChild(node(rules_->documentTypeSpecification.get()));
    tag->appendChild(gis);
    tag->appendChild(node(rules_->attributeSpecificationList.get()));
    return tag;
  }
  // An element's start tag whose content holds start tags of these names,
  // with a data node between each.
  std::unique_ptr<ParseNode> content(std::initializer_list<const char*> names) {
    std::unique_ptr<ParseNode> parent(startTag("PARENT"));
    for (const char* n : names) {
      parent->appendChild(startTag(n));
      parent->appendChild(node(rules_->name.get(), "data"));
    }
    return parent;
  }
  void declare(const char* name, bool startTagOmissible) {
    auto e = std::make_unique<_Element>();
    e->name = name;
    e->startTagOmissible = startTagOmissible;
    ASSERT_TRUE(doctype_.elements.insert(e));
  }

  static SGMLrules* rules_;
  _DocTypeCache doctype_{"t"};
};
SGMLrules* ContentTreeTest::rules_ = nullptr;

TEST_F(ContentTreeTest, ChildAllowedReadsTheStartTagsCollectedSoFar) {
  struct Case {
    std::initializer_list<const char*> children;
    const char* child;
    bool allowed;
  } cases[] = {
      {{}, "head", true},  // generic identifiers are upper-cased before matching
      {{"HEAD"}, "BODY", true},
      {{"head"}, "Body", true},
      {{}, "BODY", false},
      {{"HEAD", "BODY"}, "BODY", false},
      {{"HEAD"}, "HEAD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child);
    auto parent = content(c.children);
    std::unique_ptr<ParseNode> tag(startTag(c.child));
    EXPECT_EQ(childAllowed(*rules_, doctype_, "(HEAD,BODY)", tag.get(), parent.get()), c.allowed);
  }
  // A tag without a generic identifier specification is never allowed.
  auto parent = content({});
  std::unique_ptr<ParseNode> empty(node(rules_->startTag.get()));
  EXPECT_FALSE(childAllowed(*rules_, doctype_, "(A*)", empty.get(), parent.get()));
  // Past the nesting limit: refused, and the caller learns why.
  bool deep = false;
  std::unique_ptr<ParseNode> a(startTag("A"));
  EXPECT_FALSE(childAllowed(*rules_, doctype_, std::string(5000, '(') + "A" + std::string(5000, ')'), a.get(),
                            parent.get(), &deep));
  EXPECT_TRUE(deep);
}

TEST_F(ContentTreeTest, FirstMissingRequiredTellsWhetherItsStartTagMayBeOmitted) {
  declare("HEAD", true);
  declare("BODY", true);
  declare("TITLE", false);
  stl::String name;
  std::unique_ptr<ParseNode> p(startTag("P"));

  auto withHead = content({"head"});
  EXPECT_TRUE(firstMissingRequired(*rules_, doctype_, "(HEAD,BODY)", p.get(), withHead.get(), name));
  EXPECT_STREQ(name.c_str(), "BODY");

  auto none = content({});
  EXPECT_TRUE(firstMissingRequired(*rules_, doctype_, "(HEAD,BODY)", p.get(), none.get(), name));
  EXPECT_STREQ(name.c_str(), "HEAD");

  EXPECT_FALSE(firstMissingRequired(*rules_, doctype_, "(#PCDATA,TITLE,BODY)", p.get(), none.get(), name));
  EXPECT_STREQ(name.c_str(), "TITLE");  // missing, but not omissible

  EXPECT_FALSE(firstMissingRequired(*rules_, doctype_, "(HEAD,UNDECLARED)", p.get(), withHead.get(), name));
  EXPECT_STREQ(name.c_str(), "UNDECLARED");

  name = "untouched";
  auto both = content({"HEAD", "BODY"});
  EXPECT_FALSE(firstMissingRequired(*rules_, doctype_, "(HEAD,BODY)", p.get(), both.get(), name));
  EXPECT_FALSE(firstMissingRequired(*rules_, doctype_, "(HEAD|BODY)", p.get(), none.get(), name));
  EXPECT_STREQ(name.c_str(), "untouched");
}

}  // namespace
