/*
 * Renders parse trees as one-line strings so tests can compare them. dumpOne writes a rule name,
 * or "root" for a node with no rule, then leaf text in quotes and children in braces, recursing
 * depth first. dumpWhole writes the same shape but adds the position, the text of inner nodes too,
 * and the marks. dump walks a node and its following siblings, while dumpChildren and
 * dumpChildrenWhole walk the children of a root, separating entries with commas.
 */
#include "tests/support/tree_dump.h"

namespace testsupport {

namespace {

void dumpOne(const ParseNode* n, std::string& out) {
  const _Storage* d = n->data();
  out += d->rule ? d->rule->name()->c_str() : "root";
  // Only a leaf shows its text, so an inner node's text never appears in this form.
  if (!n->firstChild()) {
    if (!d->text.empty()) {
      out += '"';
      out.append(d->text.c_str(), size_t(d->text.length()));
      out += '"';
    }
    return;
  }
  out += '{';
  for (const ParseNode* c = n->firstChild(); c; c = c->nextSibling()) {
    // A comma goes before every child except the first.
    if (c != n->firstChild()) out += ',';
    dumpOne(c, out);
  }
  out += '}';
}

void dumpWhole(const ParseNode* n, std::string& out) {
  const _Storage* d = n->data();
  out += d->rule ? d->rule->name()->c_str() : "root";
  // A negative position is left out, while position 0 still prints as "@0".
  if (d->position >= 0) out += "@" + std::to_string(d->position);
  if (!d->text.empty()) {
    out += '"';
    out.append(d->text.c_str(), size_t(d->text.length()));
    out += '"';
  }
  // Zero marks print nothing.
  if (d->marks) out += "#" + std::to_string(d->marks);
  if (!n->firstChild()) return;
  out += '{';
  for (const ParseNode* c = n->firstChild(); c; c = c->nextSibling()) {
    if (c != n->firstChild()) out += ',';
    dumpWhole(c, out);
  }
  out += '}';
}

}  // namespace

std::string dumpChildrenWhole(const ParseNode* root) {
  std::string out;
  for (const ParseNode* c = root->firstChild(); c; c = c->nextSibling()) {
    if (c != root->firstChild()) out += ',';
    dumpWhole(c, out);
  }
  return out;
}

std::string dump(const ParseNode* node) {
  std::string out;
  // A null node ends the loop at once and gives an empty string.
  for (const ParseNode* n = node; n; n = n->nextSibling()) {
    if (n != node) out += ',';
    dumpOne(n, out);
  }
  return out;
}

// A null root, or a root with no children, gives an empty string.
std::string dumpChildren(const ParseNode* root) { return root ? dump(root->firstChild()) : std::string(); }

}  // namespace testsupport
