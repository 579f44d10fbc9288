// Run by the build: builds the grammar, with no precompiled automata, and
// writes every automaton that compiled its patterns as the constant data of
// parse/precompiled_automata.h, to the file named by its argument. The
// automata come from Automaton::compile itself, so the data is what a
// processor would compile at its start, and is made again whenever the
// grammar or the compiler of its patterns changes.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "grammar/sgml_rules.h"
#include "parse/matcher.h"
#include "parse/precompiled_automata.h"

const parse::PrecompiledAutomata parse::precompiledAutomata{nullptr, 0, nullptr, 0};

namespace {

struct Entry {
  bool folding;
  std::string pattern;
  const parse::Automaton* automaton;
};

// A C++ string literal of the bytes, every byte that is not a letter or a
// digit as a three-digit octal escape, which nothing after it can extend.
std::string literal(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += char(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", unsigned(c));
      out += escape;
    }
  }
  return out + "\"";
}

template <typename T>
void writeArray(std::FILE* out, const char* type, const std::string& name, const T* values, size_t count) {
  std::fprintf(out, "constexpr %s %s[] = {", type, name.c_str());
  for (size_t i = 0; i < count; ++i)
    std::fprintf(out, "%s%s%lld", i ? "," : "", i % 32 ? "" : "\n    ", static_cast<long long>(values[i]));
  std::fprintf(out, "};\n");
}

void writeSet(std::FILE* out, const uint64_t set[4]) {
  std::fprintf(out, "{0x%" PRIx64 "u, 0x%" PRIx64 "u, 0x%" PRIx64 "u, 0x%" PRIx64 "u}", set[0], set[1], set[2],
               set[3]);
}

void writeAutomaton(std::FILE* out, size_t k, const parse::Automaton& a) {
  const parse::Automaton::Tables& t = a.tables();
  const std::string id = std::to_string(k);
  const size_t states = size_t(t.states);
  writeArray(out, "uint16_t", "next" + id, t.next, states * size_t(t.classes));
  writeArray(out, "uint8_t", "accepts" + id, t.accepts, states);
  writeArray(out, "uint8_t", "acceptsAtEnd" + id, t.acceptsAtEnd, states);
  if (t.loopOf) writeArray(out, "int32_t", "loopOf" + id, t.loopOf, states);
  if (t.loops > 0) {
    writeArray(out, "uint8_t", "stays" + id, t.stays, size_t(t.loops) * 256);
    std::fprintf(out, "constexpr parse::Automaton::Leaving leaving%s[] = {", id.c_str());
    for (int32_t l = 0; l < t.loops; ++l) {
      const parse::Automaton::Leaving& v = t.leaving[l];
      std::fprintf(out, "%s{%d, {%u, %u, %u, %u}}", l ? ", " : "", v.count, v.bytes[0], v.bytes[1], v.bytes[2],
                   v.bytes[3]);
    }
    std::fprintf(out, "};\n");
  }
  std::fprintf(out, "constexpr parse::Automaton automaton%s(parse::Automaton::Tables{%d, %d, %d, %d,\n    {",
               id.c_str(), t.states, t.run, t.classes, t.loops);
  for (int b = 0; b < 256; ++b) std::fprintf(out, "%s%s%u", b ? "," : "", b % 32 ? "" : "\n     ", t.classOf[b]);
  std::fprintf(out, "},\n    next%s, accepts%s, acceptsAtEnd%s, %s, %s, %s,\n    ", id.c_str(), id.c_str(), id.c_str(),
               t.loopOf ? ("loopOf" + id).c_str() : "nullptr", t.loops > 0 ? ("stays" + id).c_str() : "nullptr",
               t.loops > 0 ? ("leaving" + id).c_str() : "nullptr");
  writeSet(out, t.start);
  std::fprintf(out, ", ");
  writeSet(out, t.certain);
  std::fprintf(out, "});\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  // The automaton stands in for GNU regex only where bytes are characters;
  // the C locale, in which every program starts, is such a place.
  SGMLrules grammar;
  // In the order the thread's cache keeps them (no table first, then by
  // pattern), so that every build writes the same data.
  std::vector<Entry> entries;
  parse::forEachCompiledOnThisThread([&](bool folding, std::string_view pattern, const parse::Automaton* automaton) {
    entries.push_back({folding, std::string(pattern), automaton});
  });
  if (entries.empty()) {
    std::fprintf(stderr, "%s: the grammar compiled no pattern into an automaton\n", argv[0]);
    return 1;
  }
  if (entries.size() >= 65535) {
    std::fprintf(stderr, "%s: too many patterns for a table of 16-bit slots (%zu)\n", argv[0], entries.size());
    return 1;
  }

  const std::string path = argv[1];
  const std::string temporary = path + ".new";
  std::FILE* out = std::fopen(temporary.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], temporary.c_str(), std::strerror(errno));
    return 1;
  }
  std::fprintf(out,
               "// Written by the build (grammar/tools/precompile_automata.cpp): the automata\n"
               "// of the grammar's patterns. Not to be edited.\n"
               "#include \"parse/precompiled_automata.h\"\n\n"
               "namespace {\n\n");
  for (size_t k = 0; k < entries.size(); ++k)
    if (entries[k].automaton) writeAutomaton(out, k, *entries[k].automaton);
  std::fprintf(out, "constexpr parse::PrecompiledAutomaton entries[] = {\n");
  for (size_t k = 0; k < entries.size(); ++k) {
    const Entry& e = entries[k];
    std::fprintf(out, "    {%s, std::string_view(%s, %zu), %s},\n", e.folding ? "true" : "false",
                 literal(e.pattern).c_str(), e.pattern.size(),
                 e.automaton ? ("&automaton" + std::to_string(k)).c_str() : "nullptr");
  }
  // The hash table: each entry at its hash, or at the next slot free after it.
  size_t slotCount = 2;
  while (slotCount < 2 * entries.size()) slotCount *= 2;
  const uint32_t mask = uint32_t(slotCount - 1);
  std::vector<uint16_t> slots(slotCount, 0);
  for (size_t k = 0; k < entries.size(); ++k) {
    uint32_t i = parse::hashOf(entries[k].folding, entries[k].pattern) & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = uint16_t(k + 1);
  }
  std::fprintf(out, "};\n\n");
  writeArray(out, "uint16_t", "slots", slots.data(), slots.size());
  std::fprintf(out,
               "\n}  // namespace\n\n"
               "const parse::PrecompiledAutomata parse::precompiledAutomata{entries, sizeof entries / sizeof "
               "entries[0], slots, %u};\n",
               mask);
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
