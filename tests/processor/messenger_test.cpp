/*
 * Tests how DedOzozPM places a message at a line and column and hands it to a sink or to standard
 * output. Nodes carry only an offset, or -1 when unstamped. The messenger takes the first offset
 * in a node's subtree and, when a session is passed, maps that offset back through the session's
 * insertions. Further cases cover silence after a fatal message, dropping duplicates, holding
 * messages until flush, and writing without a sink.
 */
#include "processor/messenger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "stl/convert.h"

namespace {

// One message as the sink received it; messages sent through post have no place, so line and
// column stay -1.
struct Posted {
  uint32_t severity;
  std::string text;
  bool positioned;
  int32_t line;
  int32_t column;
};

class RecordingSink final : public MessageSink {
 public:
  // Both entry points check that every reserved argument arrives as 0.
  void post(uint32_t severity, const stl::_string<wchar_t>& text, uint32_t reserved) override {
    EXPECT_EQ(reserved, 0u);
    posted.push_back({severity, narrow(text), false, -1, -1});
  }
  void postAt(uint32_t severity, const stl::_string<wchar_t>& text, uint32_t reserved, int32_t line, int32_t column,
              uint32_t reserved2) override {
    EXPECT_EQ(reserved, 0u);
    EXPECT_EQ(reserved2, 0u);
    posted.push_back({severity, narrow(text), true, line, column});
  }
  std::vector<Posted> posted;

 private:
  // Converts the wide text back to a narrow string through stl::EntityConvert, so tests can
  // compare it with the byte string they passed in.
  static std::string narrow(const stl::_string<wchar_t>& wide) {
    stl::_string<char> n;
    stl::EntityConvert(wide, n);
    return std::string(n.view());
  }
};

// A childless node whose storage holds only a position; tests pass -1 for a node with no offset.
std::unique_ptr<ParseNode> nodeAt(int32_t position) {
  auto storage = std::make_unique<_Storage>();
  storage->position = position;
  return std::make_unique<ParseNode>(std::move(storage));
}

TEST(MessengerTest, LineAndColumnOfAnOffset) {
  struct Case {
    const char* text;
    int32_t offset;
    int32_t line;
    int32_t column;
  };
  // Lines and columns count from 0. LF breaks a line, and so does a lone CR. In CR LF the CR stays
  // on its line as a column ("ab\r\ncd" at 3 is 0,3). An offset past the end is placed at the end
  // ("abc" at 10 is 0,3).
  const Case cases[] = {
      {"abcde", 0, 0, 0},    {"abcde", 1, 0, 1},     {"abcde", 4, 0, 4},     {"ab\ncd", 2, 0, 2},
      {"ab\ncd", 3, 1, 0},   {"ab\ncd", 4, 1, 1},    {"ab\r\ncd", 2, 0, 2},  {"ab\r\ncd", 3, 0, 3},
      {"ab\r\ncd", 4, 1, 0}, {"ab\r\ncd", 5, 1, 1},  {"ab\rcd", 3, 1, 0},    {"ab\rcd", 4, 1, 1},
      {"a\r", 2, 1, 0},      {"\n\n\nx", 3, 3, 0},   {"\r\r\n\rx", 4, 3, 0}, {"abc", 10, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" at " << c.offset);
    const stl::_string<char> text(c.text);
    RecordingSink sink;
    // No session is passed, so each offset is read as an offset of the given text; false in the
    // last argument keeps duplicates.
    DedOzozPM pm(text, nullptr, "Document1", &sink, false);
    auto node = nodeAt(c.offset);
    pm.message(parse::SeverityError, node.get(), "m");
    ASSERT_EQ(sink.posted.size(), 1u);
    EXPECT_TRUE(sink.posted[0].positioned);
    EXPECT_EQ(sink.posted[0].line, c.line);
    EXPECT_EQ(sink.posted[0].column, c.column);
  }
}

TEST(MessengerTest, MessageWithoutNodeIsAtTheEndOfTheParsedText) {
  struct Case {
    std::string text;
    int32_t line;
    int32_t column;
  };
  // With no node the message goes to the end of the parsed text: "ab\ncd" ends at 1,2, and "ab\n"
  // ends at the start of the empty line after the break.
  const Case cases[] = {
      {"ab\ncd", 1, 2},
      {"ab\n", 1, 0},
      {"abc", 0, 3},
      {std::string("ab\0\ncd", 6), 0, 2},  // the parse stops at a NUL byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const stl::_string<char> text(c.text.data(), int32_t(c.text.size()));
    RecordingSink sink;
    DedOzozPM pm(text, nullptr, "Document1", &sink, false);
    pm.message(parse::Fatal, nullptr, "m");
    ASSERT_EQ(sink.posted.size(), 1u);
    EXPECT_TRUE(sink.posted[0].positioned);
    EXPECT_EQ(sink.posted[0].line, c.line);
    EXPECT_EQ(sink.posted[0].column, c.column);
  }
}

TEST(MessengerTest, PositionIsTheFirstPositionedNodeOfTheSubtree) {
  const stl::_string<char> text("ab\ncdefgh");
  RecordingSink sink;
  DedOzozPM pm(text, nullptr, "Document1", &sink, false);

  // node(-1){child(-1){grandchild(7)}, child(4)}: pre-order reaches 7 first.
  auto node = nodeAt(-1);
  auto child = nodeAt(-1);
  child->appendChild(nodeAt(7).release());
  node->appendChild(child.release());
  node->appendChild(nodeAt(4).release());
  pm.message(parse::Warning, node.get(), "m");

  // A node without positions below it is placed at 0,0, even though a
  // following sibling has a position: the sibling is not part of it.
  auto parent = nodeAt(-1);
  ParseNode* bare = nodeAt(-1).release();
  parent->appendChild(bare);
  parent->appendChild(nodeAt(5).release());
  pm.message(parse::Warning, bare, "n");

  ASSERT_EQ(sink.posted.size(), 2u);
  EXPECT_EQ(sink.posted[0].line, 1);
  EXPECT_EQ(sink.posted[0].column, 4);
  EXPECT_TRUE(sink.posted[1].positioned);
  EXPECT_EQ(sink.posted[1].line, 0);
  EXPECT_EQ(sink.posted[1].column, 0);
}

// Lines end wherever their breaks fall (LF, CR, CR LF split across the
// blocks the text is read in), and every offset is placed as one simple
// reading of the text places it, asked in order, in reverse and at random,
// by a messenger and by one sharing its lines.
TEST(MessengerTest, LinesAreFoundWhereverTheirBreaksFall) {
  uint32_t state = 11;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  for (int k = 0; k < 200; ++k) {
    std::string text;
    // Each byte is drawn from "aa\n\r": half are 'a', a quarter LF and a quarter CR, so CR LF
    // pairs and lone CRs both occur.
    for (uint32_t n = next(70); n > 0; --n) text += "aa\n\r"[next(4)];
    SCOPED_TRACE(testing::Message() << "text of " << text.size() << " bytes, case " << k);
    std::vector<std::pair<int32_t, int32_t>> expected;  // per offset, and the end
    int32_t line = 0, column = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      expected.emplace_back(line, column);
      if (i == text.size()) break;
      // The reference scan: LF breaks a line, and CR breaks one unless LF follows it, so a CR LF
      // pair breaks only once, at its LF.
      const bool breaks = text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
      if (breaks) {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    std::vector<int32_t> offsets;
    for (size_t i = 0; i <= text.size(); ++i) offsets.push_back(int32_t(i));
    for (size_t i = text.size() + 1; i > 0; --i) offsets.push_back(int32_t(i - 1));
    for (int i = 0; i < 20; ++i) offsets.push_back(int32_t(next(uint32_t(text.size()) + 1)));
    const stl::_string<char> given(text.c_str(), int32_t(text.size()));
    RecordingSink sink;
    DedOzozPM pm(given, nullptr, "Document1", &sink, false);
    // Built from pm rather than from a text; each messenger in turn is asked the whole offset
    // list.
    DedOzozPM sharing(pm, nullptr, "Document1", &sink, false);
    for (DedOzozPM* m : {&pm, &sharing}) {
      sink.posted.clear();
      for (const int32_t offset : offsets) {
        auto node = nodeAt(offset);
        m->message(parse::SeverityError, node.get(), "m");
      }
      if (text.empty()) continue;  // no position to give
      ASSERT_EQ(sink.posted.size(), offsets.size());
      for (size_t i = 0; i < offsets.size(); ++i)
        ASSERT_EQ(std::make_pair(sink.posted[i].line, sink.posted[i].column), expected[size_t(offsets[i])])
            << "offset " << offsets[i];
    }
  }
}

TEST(MessengerTest, PositionsAfterAnInsertionAreMappedBackToTheGivenText) {
  // "&e;" covers offsets 3 to 5 and "y" sits at 11; after the 4 bytes inserted at 6, "y" sits at
  // 15.
  const stl::_string<char> given("ab &e; cd\nxy");
  ParseSession s;
  s.text = given;
  // "&e;" at 3 inserts two lines after itself, at 6.
  ASSERT_EQ(s.insertText(6, "1\n2\n", 4, 3), _Stream::InsertResult::Inserted);
  RecordingSink sink;
  // The messenger keeps the given text and uses the session to map offsets back through its
  // insertions.
  DedOzozPM pm(given, &s, "Document1", &sink, false);

  auto afterInsertion = nodeAt(given.find("y") + 4);
  pm.message(parse::SeverityError, afterInsertion.get(), "after");
  // Offset 8 falls within the inserted bytes 6 to 9, so it maps to the reference start 3.
  auto insideInsertion = nodeAt(8);
  pm.message(parse::SeverityError, insideInsertion.get(), "inside");

  ASSERT_EQ(sink.posted.size(), 2u);
  EXPECT_EQ(sink.posted[0].line, 1);  // "y" of the given text
  EXPECT_EQ(sink.posted[0].column, 1);
  EXPECT_EQ(sink.posted[1].line, 0);  // the reference that inserted it
  EXPECT_EQ(sink.posted[1].column, 3);
}

TEST(MessengerTest, EmptyTextGivesMessagesWithoutPosition) {
  const stl::_string<char> text("");
  RecordingSink sink;
  DedOzozPM pm(text, nullptr, "Document1", &sink, false);
  auto node = nodeAt(3);
  // With no text to place an offset in, the message goes through post with its severity and bytes
  // unchanged.
  pm.message(parse::Information, node.get(), "note \xc3\xa9");
  ASSERT_EQ(sink.posted.size(), 1u);
  EXPECT_FALSE(sink.posted[0].positioned);
  EXPECT_EQ(sink.posted[0].severity, parse::Information);
  EXPECT_EQ(sink.posted[0].text, "note \xc3\xa9");
}

TEST(MessengerTest, ReportStampsTheParentAndSaysExpecting) {
  const stl::_string<char> text("abcde");
  ParseSession s;
  s.text = text;
  s.position = 4;
  ParseRule rule("[55] name", true, false);
  RecordingSink sink;
  DedOzozPM pm(text, &s, "Document1", &sink, false);
  auto parent = nodeAt(-1);
  // The parent has no position, so report stamps it with the session position 4 and places the
  // message at 0,4.
  pm.report(&rule, s, parent.get());
  EXPECT_EQ(parent->data()->position, 4);
  ASSERT_EQ(sink.posted.size(), 1u);
  EXPECT_EQ(sink.posted[0].severity, parse::SeverityError);
  EXPECT_EQ(sink.posted[0].text, "Expecting [55] name");
  EXPECT_EQ(sink.posted[0].line, 0);
  EXPECT_EQ(sink.posted[0].column, 4);
}

TEST(MessengerTest, SilentAfterAFatalMessage) {
  const stl::_string<char> text("abc");
  ParseSession s;
  s.text = text;
  ParseRule rule("[55] name", true, false);
  RecordingSink sink;
  DedOzozPM pm(text, &s, "Document1", &sink, false);
  auto node = nodeAt(1);
  pm.message(parse::Warning, node.get(), "before");
  // stopped stays false after a warning and turns true with the first fatal message.
  EXPECT_FALSE(pm.stopped());
  pm.message(parse::Fatal, node.get(), "fatal");
  EXPECT_TRUE(pm.stopped());
  pm.message(parse::Information, node.get(), "after");
  pm.message(parse::Fatal, nullptr, "after");
  // An information message, a fatal message and a report sent after the stop are all dropped,
  // leaving only the first two.
  pm.report(&rule, s, node.get());
  ASSERT_EQ(sink.posted.size(), 2u);
  EXPECT_EQ(sink.posted[1].text, "fatal");
}

TEST(MessengerTest, DropsDuplicatesOnlyWhenAsked) {
  const stl::_string<char> text("abcdef");
  for (bool drop : {true, false}) {
    SCOPED_TRACE(drop);
    RecordingSink sink;
    // drop is the last constructor argument; with it set, a message that repeats the one before in
    // severity, place and text is not posted, so five of the seven go out.
    DedOzozPM pm(text, nullptr, "Document1", &sink, drop);
    auto at2 = nodeAt(2);
    auto at3 = nodeAt(3);
    pm.message(parse::SeverityError, at2.get(), "m");
    pm.message(parse::SeverityError, at2.get(), "m");  // equal
    pm.message(parse::Warning, at2.get(), "m");        // other severity
    pm.message(parse::SeverityError, at3.get(), "m");  // other column
    pm.message(parse::SeverityError, at2.get(), "n");  // other text
    pm.message(parse::SeverityError, nullptr, "m");    // at the end
    pm.message(parse::SeverityError, nullptr, "m");    // equal
    EXPECT_EQ(sink.posted.size(), drop ? 5u : 7u);
  }
}

TEST(MessengerTest, HeldMessagesGoOutOnFlushInOrderAsPositionedWhenHeld) {
  const stl::_string<char> text("ab\ncd\nef");
  RecordingSink sink;
  DedOzozPM pm(text, nullptr, "Document1", &sink, false);
  auto at4 = nodeAt(4);
  // From hold on, messages are kept and posted only at flush, in the order given.
  pm.hold();
  pm.message(parse::Warning, at4.get(), "first");
  at4->data()->position = 0;  // a node changed or freed after its message
  pm.message(parse::Fatal, nullptr, "second");
  EXPECT_TRUE(pm.stopped());
  pm.message(parse::SeverityError, at4.get(), "after the stop");
  EXPECT_TRUE(sink.posted.empty());
  pm.flush();
  ASSERT_EQ(sink.posted.size(), 2u);
  EXPECT_EQ(sink.posted[0].text, "first");
  EXPECT_EQ(sink.posted[0].line, 1);
  EXPECT_EQ(sink.posted[0].column, 1);
  EXPECT_EQ(sink.posted[1].text, "second");
  EXPECT_EQ(sink.posted[1].line, 2);
  EXPECT_EQ(sink.posted[1].column, 2);
}

TEST(MessengerTest, WithoutSinkWritesToStandardOutput) {
  const stl::_string<char> text("abc");
  ParseSession s;
  s.text = text;
  ParseRule rule("[55] name", true, false);
  DedOzozPM pm(text, &s, "Document1", nullptr, false);
  auto node = nodeAt(1);
  testing::internal::CaptureStdout();
  pm.report(&rule, s, node.get());
  pm.message(parse::Fatal, nullptr, "Gone.");
  pm.report(&rule, s, node.get());
  // The output starts with a line break, then has the report and the fatal text, each on its own
  // line with no place written; the report after the stop adds nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nExpecting [55] name\nGone.\n");
}

TEST(MessengerTest, HeldMessagesWithoutSinkAreWrittenOnFlush) {
  const stl::_string<char> text("abc");
  DedOzozPM pm(text, nullptr, "Document1", nullptr, false);
  testing::internal::CaptureStdout();
  pm.hold();
  pm.message(parse::Warning, nullptr, "One.");
  pm.message(parse::Warning, nullptr, "Two.");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  pm.flush();
  pm.message(parse::Warning, nullptr, "Three.");
  // Nothing is written while held; flush writes both in order and ends the hold, so "Three." is
  // written at once.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "One.\nTwo.\nThree.\n");
}

}  // namespace
