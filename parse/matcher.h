// Anchored, longest-match pattern matching for terminals and guards, behind
// one small interface so that a faster matcher with identical results can
// stand in for GNU regex: a pattern compiles, where it can, into an
// automaton that matches exactly as GNU regex would, and otherwise with GNU
// regex, which decides what is an error. The automaton reads only syntax
// that GNU regex accepts wherever it stands, and declines everything else,
// so a pattern it compiles is one GNU regex compiles too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "parse/automaton.h"
#include "stl/string.h"

namespace parse {

// The case-folding table: 'A'..'Z' map to 'a'..'z', every other byte to itself.
extern const unsigned char lowerCaseTable[256];


// Every pattern this thread compiled into an automaton (or tried to: null
// where the automaton declined it) with no table or with lowerCaseTable,
// those with no table first, each table's by pattern: what the build
// precompiles for the grammar, and what a grammar built from precompiled
// automata leaves empty.
void forEachCompiledOnThisThread(
    const std::function<void(bool folding, std::string_view pattern, const Automaton* automaton)>& visit);

class Matcher {
 public:
  // Automatic: the automaton wherever it can stand in for GNU regex (in a
  // locale whose character type and collation are the bytes themselves, for
  // a pattern it compiles), GNU regex elsewhere. GnuRegex: GNU regex always.
  enum class Engine { Automatic, GnuRegex };

  // Compiles pattern with the syntax 0x3f005 and the translate table (may be
  // null). On failure fills error (GNU regex's message) and the matcher
  // never matches.
  Matcher(const stl::_string<char>& pattern, const unsigned char* translate, stl::_string<char>& error,
          Engine engine = Engine::Automatic);
  ~Matcher();
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // Length of the longest match at the start of text[0, length); -1 when none,
  // -2 when the matcher failed. Inline: terminals are matched by the million.
  // read, when given, tells how far the answer depends on the text, as
  // Automaton::match tells it; with GNU regex, on all of it and its end.
  int32_t match(const char* text, uint32_t length, uint32_t* read = nullptr) const {
    if (length > uint32_t(INT32_MAX)) length = uint32_t(INT32_MAX);
    if (automaton_) return automaton_->match(text, length, read);
    if (read) *read = length + 1;
    return matchWithGnuRegex(text, length);
  }

  // The bytes a match can begin with and whether it can be empty (before
  // the end of the text); false when only GNU regex knows.
  bool startBytes(uint64_t set[4], bool& empty) const;
  // The bytes with which a match of at least one byte is certain; false
  // when only GNU regex knows.
  bool certainBytes(uint64_t set[4]) const;

  bool ok() const { return compiled_ != nullptr || automaton_ != nullptr; }
  // True when the automaton matches in place of GNU regex.
  bool usesAutomaton() const { return automaton_ != nullptr; }

 private:
  // Sets automaton_ from the automata this thread compiled, compiling the
  // pattern when it is new here.
  void compileOnThisThread(const stl::_string<char>& pattern, const unsigned char* translate);
  // Frees GNU regex's compiled pattern.
  void release();
  int32_t matchWithGnuRegex(const char* text, uint32_t length) const;

  struct Compiled;
  Compiled* compiled_ = nullptr;
  // Automata never change once built, so every matcher of one pattern and
  // table shares one: the build's for the grammar's patterns, otherwise one
  // for every grammar built on the same thread.
  std::shared_ptr<const Automaton> automaton_;
};

}  // namespace parse
