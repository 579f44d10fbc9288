// Every limit that keeps an analysis of hostile input bounded, in one place.
#pragma once

#include <cstdint>

namespace parse {

// Rule entries open at once in one parse; deeper input (nested model groups,
// say) ends the parse with a Fatal message instead of exhausting the stack.
inline constexpr int32_t MaxParseDepth = 1000;

// Nodes one parse holds at once, in its tree and in the rule entries still
// open: what bounds its memory. A document instance or a DTD is consumed
// as it is parsed and holds little, whatever its size; what a parse holds
// whole (a tag, a declaration, a document validated after its parse) costs
// about a node for every three bytes of ordinary markup and up to three a
// byte of dense markup. With validation a node costs up to some 200
// bytes, so the limit keeps an analysis below 2 GB.
inline constexpr int64_t MaxParseNodes = int64_t(8) << 20;

// Nodes one parse puts into its tree, counting those of branches it later
// abandons, for each byte of its input, beyond MaxParseNodes: what bounds
// its time. Ordinary markup counts below one a byte, a run of lone "<"
// (each a node of its own, costing a dozen on the way) twelve.
inline constexpr int64_t MaxParseNodesPerByte = 16;

// Entity replacement texts nested inside each other in one parse input.
inline constexpr int32_t MaxEntityDepth = 64;

// Entity insertions into one parse input.
inline constexpr int32_t MaxEntityInsertions = 1000000;

// Bytes that entity insertions may add to one parse input.
inline constexpr int64_t MaxEntityGrowth = int64_t(256) << 20;

// Replacements of parameter entity references inside one literal, and the
// length a literal may reach through them.
inline constexpr int32_t MaxLiteralReplacements = 10000;
inline constexpr int32_t MaxLiteralLength = 1 << 20;

// Open elements during validation (inferred ones included), and nesting of
// groups in a content model while it is matched.
inline constexpr int32_t MaxElementDepth = 1000;
inline constexpr int32_t MaxModelDepth = 1000;

// Steps of one walk of a content model over an input (a token visited, a
// repetition taken): an ordinary model over a million children stays well
// below it, while and-groups nested in and-groups can otherwise take time
// exponential in their nesting.
inline constexpr int64_t MaxModelSteps = int64_t(1) << 24;

// DTD, catalog-found entity files and documents larger than this are refused.
inline constexpr int64_t MaxFileSize = int64_t(256) << 20;

// Characters of a catalog line that take part in matching it.
inline constexpr int32_t MaxCatalogLine = 255;

}  // namespace parse
