// Shared by the validation tests: the grammar built once per suite, a
// document type built from DTD text with the real builder, and a messenger
// that records what it is sent.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "doctype/builder.h"
#include "doctype/doctype.h"
#include "grammar/compact_tree.h"
#include "grammar/sgml_rules.h"
#include "parse/tree_queries.h"

namespace validatetest {

// The offset a messenger positions a message at: the first node of the
// subtree, in pre-order, that has a position; -1 when none has.
inline int32_t messagePosition(ParseNode* node) {
  stl::_treewalk<_Storage> w(node, stl::StopAtParent | stl::StopAtNextSibling);
  for (ParseNode* n = w.current(); n; n = w.advance())
    if (n->data()->position >= 0) return n->data()->position;
  return -1;
}

// Records every message as "W@12 text": the severity's letter, the offset
// relative to base ("-" without a node, "?" for a node without a position),
// and the text. Everything is recorded, also after a Fatal message, so tests
// see exactly what the walk sends.
class Recorder : public ParseMessenger {
 public:
  explicit Recorder(int32_t base = 0) : base_(base) {}

  void report(const ParseRule* rule, ParseSession&, ParseNode*) override {
    messages.push_back(std::string("report ") + rule->name()->c_str());
  }
  void message(uint32_t severity, ParseNode* node, const stl::_string<char>& text) override {
    std::string m(severity == parse::Fatal           ? "F"
                  : severity == parse::SeverityError ? "E"
                  : severity == parse::Warning       ? "W"
                                                     : "I");
    if (!node) {
      m += "@-";
    } else {
      const int32_t p = messagePosition(node);
      m += p < 0 ? std::string("@?") : "@" + std::to_string(p - base_);
    }
    messages.push_back(m + " " + text.c_str());
  }

  std::vector<std::string> messages;

 private:
  int32_t base_;
};

class ValidateFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { rules_ = new SGMLrules(); }
  static void TearDownTestSuite() {
    delete rules_;
    rules_ = nullptr;
  }

  // Parses dtd as a declaration subset and builds it into doctype, the way
  // the driver loads a DTD file.
  void buildDtd(const char* dtd) { buildDtd(dtd, doctype_); }
  static void buildDtd(const char* dtd, _DocTypeCache& doctype) {
    ParseSession s;
    ParseNode root(std::make_unique<_Storage>());
    s.text = dtd;
    s.rules = rules_;
    s.doctype = &doctype;
    ASSERT_EQ(rules_->documentTypeDeclarationSubset->parse(s, &root, parse::TopLevelFlags, nullptr), parse::Match);
    ASSERT_EQ(s.position, s.text.length()) << "unparsed DTD text: " << s.current();
    compactTree(*rules_, &root);
    ParseNode* subset = parse::findFirst(&root, rules_->documentTypeDeclarationSubset.get());
    ASSERT_NE(subset, nullptr);
    ASSERT_TRUE(buildDocType(*rules_, subset, doctype));
  }

  static SGMLrules* rules_;
  _DocTypeCache doctype_{"test"};
};

inline SGMLrules* ValidateFixture::rules_ = nullptr;

}  // namespace validatetest
