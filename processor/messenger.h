// The parse messenger of an analysis: turns failures of the parse and the
// findings of handlers and validation into messages for the host's sink,
// positioned by line and column in the document as the host gave it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/message_sink.h"
#include "parse/rule.h"
#include "stl/string.h"

class DedOzozPM final : public ParseMessenger {
 public:
  // text is the document as the host gave it; only its line structure is
  // taken, here, so the messenger holds nothing of it afterwards. stream
  // (may be null) is the parse input whose insertions node positions count;
  // it must outlive the messenger. sink may be null: messages then go to the
  // standard output. With dropDuplicates, a message equal in severity, text,
  // line and column to one already delivered is dropped: a parse that
  // retries a branch meets the same failure again.
  DedOzozPM(const stl::_string<char>& text, const _Stream* stream, const char* name, MessageSink* sink,
            bool dropDuplicates);
  // A messenger of the text sameText was made for, sharing its line
  // structure instead of reading the text again.
  DedOzozPM(const DedOzozPM& sameText, const _Stream* stream, const char* name, MessageSink* sink,
            bool dropDuplicates);
  DedOzozPM(const DedOzozPM&) = delete;
  DedOzozPM& operator=(const DedOzozPM&) = delete;

  // "Expecting " and the rule's name, at the session's current position,
  // which is stamped on parent.
  void report(const ParseRule* rule, ParseSession& session, ParseNode* parent) override;
  // Sends text with severity, positioned at the first node of node's
  // subtree that has a position (line 0, column 0 when none has), or at the
  // end of the document when node is null. Nothing is sent once a Fatal
  // message was.
  void message(uint32_t severity, ParseNode* node, const stl::_string<char>& text) override;

  // From now on, keeps what it would deliver until flush() delivers it, in
  // order: an analysis that validates a document while parsing it reports
  // what the parse finds first. Duplicates and the stop after a Fatal
  // message are decided as messages arrive, as without holding.
  void hold() { holding_ = true; }
  void flush();

  // True once a Fatal message was delivered.
  bool stopped() const { return stopped_; }
  const stl::_string<char>& name() const { return name_; }

  // 0-based line and column of a byte offset of the document as given; an
  // offset outside it is clamped to it.
  struct Position {
    int32_t line;
    int32_t column;
  };
  Position positionOf(int32_t offset) const;

 private:
  // A message ready to go out.
  struct Ready {
    uint32_t severity;
    bool positioned;
    Position at;
    uint32_t piece, start, length;  // its text in heldText_
    bool blankLineFirst;
  };

  void deliver(uint32_t severity, ParseNode* node, const stl::_string<char>& text, bool blankLineFirst);
  void emit(uint32_t severity, bool positioned, Position at, std::string_view text, bool blankLineFirst);
  bool alreadyDelivered(uint32_t severity, const stl::_string<char>& text, const Position* at);

  // Where positions are counted up to: the end of the text, or its first NUL
  // byte, where the parse stops. 0: positions cannot be given.
  int32_t length_;
  bool stopped_ = false;
  stl::_string<char> name_;
  MessageSink* sink_;
  const _Stream* stream_;
  bool dropDuplicates_;
  bool holding_ = false;
  std::vector<Ready> held_;
  // The texts of the messages held, one after the other in pieces of
  // TextPiece bytes or more: a document can hold a message for every
  // omitted end tag it has.
  static constexpr size_t TextPiece = 64 * 1024;
  std::vector<std::string> heldText_;
  // The text of the message going out, for the sink; its room is kept from
  // message to message.
  stl::_string<wchar_t> wide_;
  // Offsets at which lines start, the first being 0, ascending.
  std::shared_ptr<const std::vector<int32_t>> lineStarts_;
  mutable int32_t lastLine_ = 0;  // of the last position found
  std::set<std::tuple<uint32_t, int32_t, int32_t, std::string>> delivered_;
};
