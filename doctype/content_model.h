// Content models held as text ("(HEAD,(P|LIST)*)") and interpreted directly:
// a greedy matcher over concatenated generic identifiers, and the questions
// element validation asks of a model.
//
// Every operation reads only inside the model text it is given, whatever that
// text holds (unbalanced parentheses, stray connectors). Groups nested deeper
// than parse::MaxModelDepth, or a walk of more than parse::MaxModelSteps
// steps, stop the walk: the operation fails (0, false or nothing appended)
// and sets *tooDeep to true when tooDeep is given. The flag
// is never cleared, so one flag may collect several calls; a caller that sees
// it set should stop with a Fatal message rather than trust the answer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "doctype/doctype.h"
#include "parse/storage.h"
#include "stl/string.h"
#include "stl/vector.h"

class SGMLrules;

// Ends every generic identifier in the matcher's input ("P P LIST " for P, P,
// LIST): a name token matches only a whole name, followed by the separator or
// by the end of the input (an attribute value is one name without it).
inline constexpr char NameSeparator = ' ';

// The number of characters of input, from its start, that model accepts
// (0 to the input's length). Greedy and never backtracking: an or-group takes
// its longest alternative, an and-group takes its members in any order and
// any number of times, and a prefix of what the model requires is accepted.
// Names match by bytes (case matters), and only whole names.
[[nodiscard]] int32_t matchModel(std::string_view model, std::string_view input, bool* tooDeep = nullptr);
// matchModel with every group walked, even one that cannot take the next
// name (matchModel passes over such a group when it knows what walking it
// would do): the reference the tests hold matchModel to.
[[nodiscard]] int32_t matchModelWalkingEveryGroup(std::string_view model, std::string_view input,
                                                  bool* tooDeep = nullptr);

// matchModel for one model over an input that element validation builds one
// generic identifier at a time: each match reads again only what the changes
// since the previous match can have altered, so validating an element with n
// children costs time in proportion to n rather than to n squared.
class ModelMatcher {
 public:
  explicit ModelMatcher(std::string_view model);
  ~ModelMatcher();
  // A matcher of the same model with no input, made without reading the
  // model again where it can be: an element type's matcher serves as the
  // pattern for every element of that type.
  std::unique_ptr<ModelMatcher> fresh() const;
  ModelMatcher(const ModelMatcher&) = delete;
  ModelMatcher& operator=(const ModelMatcher&) = delete;

  // Back to no input, as fresh() would make it: a matcher given back when
  // its element closes serves the next element of the type.
  void clear();

  // The input: generic identifiers, each ended by NameSeparator.
  const stl::String& input() const { return input_; }
  int32_t length() const { return input_.length(); }
  // Adds name and NameSeparator at the end.
  void append(std::string_view name);
  // Drops everything from length on (nothing when length is not inside).
  void truncate(int32_t length);
  // What matchModel(model, input()) returns, with the same *tooDeep.
  [[nodiscard]] int32_t match(bool* tooDeep = nullptr);

  // The length up to which every input (0: none) is answered alike by every
  // matcher of the model, whatever it matched before: no walk over such an
  // input can come near a limit, which a matcher that resumes its last walk
  // would meet later than one that walks afresh. An answer found once for
  // such an input stands for it in any element of the type. A model
  // matched by lookup has none: its lookup costs less than remembering.
  int32_t answeredAlikeUpTo() const { return alikeUpTo_; }
  static constexpr int32_t MaxAlikeInput = 128;

 private:
  ModelMatcher() = default;

  struct State;
  struct Flat;
  stl::String input_;
  std::unique_ptr<State> state_;  // a walk with its memo, or
  std::unique_ptr<Flat> flat_;    // a list of names (one of the two)
  int32_t alikeUpTo_ = 0;
};

// What element validation reads from content models, kept for every
// analysis of one processor: the documents of a definition share its
// models, and reading a model (its tables, and how far its answers stand for
// every matcher) costs more than matching most elements' children. Keyed by
// the model's text, so that a model means the same whichever document or
// definition declared it. For one thread at a time.
class ModelPatterns {
 public:
  // The names a model requires, as requiredNames finds them.
  struct Required {
    stl::_vector<stl::String> names;
    bool tooDeep = false;
  };

  // The matcher read from model, without input: the pattern of the
  // matchers of every element with that model (ModelMatcher::fresh).
  std::shared_ptr<const ModelMatcher> matcher(std::string_view model);
  std::shared_ptr<const Required> required(std::string_view model);

  // What is kept at most, in models and in their text: internal subsets can
  // declare any number of models, which past either bound are all dropped
  // to make room, and models of any length, of which the longer are read
  // for the caller alone (the models a document of a real definition uses
  // come to a few kilobytes). What was handed out stays valid with its
  // holders.
  static constexpr size_t MaxModels = 4096;
  static constexpr size_t MaxModelText = size_t(1) << 20;
  static constexpr size_t MaxKeptModel = size_t(64) << 10;
  size_t size() const { return matchers_.size() + required_.size(); }

 private:
  // Looked up by the model's text as the caller has it, without a copy.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  template <typename T>
  using Kept = std::unordered_map<std::string, std::shared_ptr<const T>, TextHash, std::equal_to<>>;
  // What map keeps for model, read (by read()) and kept, within the
  // bounds, the first time; text is the length of the models map keeps.
  template <typename T, typename Read>
  std::shared_ptr<const T> keptOrRead(Kept<T>& map, size_t& text, std::string_view model, Read read);

  Kept<ModelMatcher> matchers_;
  Kept<Required> required_;
  size_t matcherText_ = 0;
  size_t requiredText_ = 0;
};

// Appends to out the names model requires, in the order they are found (a
// nested group's names before those of the group around it). Returns false
// for a level it cannot use: an or-group (which requires nothing at that
// level), unbalanced parentheses, or nesting past the limit. Names may
// include "#PCDATA".
bool requiredNames(std::string_view model, stl::_vector<stl::String>& out, bool* tooDeep = nullptr);

// Whether the element whose "[14] start-tag" node is startTag may follow the
// start tags collected under content, by model. False when startTag has no
// generic identifier specification.
[[nodiscard]] bool childAllowed(const SGMLrules& rules, const _DocTypeCache& doctype, std::string_view model,
                                ParseNode* startTag, ParseNode* content, bool* tooDeep = nullptr);

// True when the first required element missing from content is declared in
// doctype with an omissible start tag; outName then holds its name. False
// otherwise, with outName holding the first missing required name when there
// is one (left untouched when nothing is missing).
[[nodiscard]] bool firstMissingRequired(const SGMLrules& rules, const _DocTypeCache& doctype, std::string_view model,
                                        ParseNode* startTag, ParseNode* content, stl::String& outName,
                                        bool* tooDeep = nullptr);
// The same with the generic identifiers of the start tags in the content
// given as a ModelMatcher reads them: each ended by NameSeparator.
[[nodiscard]] bool firstMissingRequired(const _DocTypeCache& doctype, std::string_view model, std::string_view present,
                                        stl::String& outName, bool* tooDeep = nullptr);
// The same with the names the model requires given, as requiredNames found
// them without reaching its nesting limit.
[[nodiscard]] bool firstMissingRequired(const _DocTypeCache& doctype, const stl::_vector<stl::String>& required,
                                        std::string_view present, stl::String& outName);
