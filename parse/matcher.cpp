#include "parse/matcher.h"

#include <langinfo.h>
#include <regex.h>

#include <clocale>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "parse/automaton.h"
#include "parse/precompiled_automata.h"

namespace parse {

namespace {

constexpr unsigned char makeEntry(int i) {
  return static_cast<unsigned char>((i >= 'A' && i <= 'Z') ? i - 'A' + 'a' : i);
}

// The syntax every pattern of the grammar is written in.
constexpr reg_syntax_t GrammarSyntax = 0x3f005;

// re_syntax_options is process-wide: processors in several threads may
// compile at once, and the host's own value must survive.
std::mutex& syntaxLock() {
  static std::mutex m;
  return m;
}

bool isByteLocaleName(const char* name) {
  return name && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0);
}

// GNU regex reads patterns and text by the current locale: multibyte
// characters, collation order in ranges. The automaton reads bytes, so it
// stands in only where the locale does the same.
bool byteLocale() {
  if (MB_CUR_MAX != 1) return false;
  return isByteLocaleName(nl_langinfo(_NL_LOCALE_NAME(LC_CTYPE))) &&
         isByteLocaleName(nl_langinfo(_NL_LOCALE_NAME(LC_COLLATE)));
}

// The automata compiled so far on this thread, by pattern and table, with
// null for a pattern the automaton declined: those of the patterns the build
// did not precompile, and all of them in the program that precompiles the
// grammar's, which repeats many literals (">", "\\(", ...). One cache
// per thread, not per process: processors in several threads build their
// grammars at the same moment, so a shared cache would save them no
// compiling, only make them queue for its lock at every pattern.
class AutomatonCache {
 public:
  // Sets *found and returns true when the pattern was met before.
  bool find(const std::string& key, const unsigned char* translate, std::shared_ptr<const Automaton>* found) {
    auto& cache = cacheFor(translate);
    auto it = cache.find(key);
    if (it == cache.end()) return false;
    *found = it->second;
    return true;
  }
  void add(const std::string& key, const unsigned char* translate, std::shared_ptr<const Automaton> automaton) {
    cacheFor(translate).emplace(key, std::move(automaton));
  }
  template <typename Each>
  void visit(Each&& each) const {
    for (const auto& [pattern, automaton] : plain_) each(false, std::string_view(pattern), automaton.get());
    for (const auto& [pattern, automaton] : folding_) each(true, std::string_view(pattern), automaton.get());
  }

 private:
  // The grammar's tables, none and the case-folding one, have caches of
  // their own, keyed by the pattern alone; any other table's bytes lead
  // its key (see cacheKey).
  std::map<std::string, std::shared_ptr<const Automaton>>& cacheFor(const unsigned char* translate) {
    return !translate ? plain_ : translate == lowerCaseTable ? folding_ : other_;
  }
  std::map<std::string, std::shared_ptr<const Automaton>> plain_, folding_, other_;
};

AutomatonCache& automatonCache() {
  thread_local AutomatonCache cache;
  return cache;
}

// In the cache of its table (see AutomatonCache), a key that no other
// pattern shares: the pattern, after the table's bytes for a table of no
// cache of its own.
std::string cacheKey(const stl::_string<char>& pattern, const unsigned char* translate) {
  std::string key;
  if (translate && translate != lowerCaseTable) key.assign(reinterpret_cast<const char*>(translate), 256);
  key.append(pattern.c_str(), size_t(pattern.length()));
  return key;
}

}  // namespace

void forEachCompiledOnThisThread(
    const std::function<void(bool folding, std::string_view pattern, const Automaton* automaton)>& visit) {
  automatonCache().visit(visit);
}

const unsigned char lowerCaseTable[256] = {
#define ROW(b) \
  makeEntry(b + 0), makeEntry(b + 1), makeEntry(b + 2), makeEntry(b + 3), makeEntry(b + 4), makeEntry(b + 5), \
      makeEntry(b + 6), makeEntry(b + 7), makeEntry(b + 8), makeEntry(b + 9), makeEntry(b + 10), makeEntry(b + 11), \
      makeEntry(b + 12), makeEntry(b + 13), makeEntry(b + 14), makeEntry(b + 15)
    ROW(0),   ROW(16),  ROW(32),  ROW(48),  ROW(64),  ROW(80),  ROW(96),  ROW(112),
    ROW(128), ROW(144), ROW(160), ROW(176), ROW(192), ROW(208), ROW(224), ROW(240),
#undef ROW
};

void Matcher::compileOnThisThread(const stl::_string<char>& pattern, const unsigned char* translate) {
  const std::string key = cacheKey(pattern, translate);
  // Null when the automaton declined the pattern, here or before.
  if (!automatonCache().find(key, translate, &automaton_)) {
    automaton_ = Automaton::compile(pattern.c_str(), pattern.length(), translate);
    automatonCache().add(key, translate, automaton_);
  }
}

struct Matcher::Compiled {
  re_pattern_buffer buffer;
};

Matcher::Matcher(const stl::_string<char>& pattern, const unsigned char* translate, stl::_string<char>& error,
                 Engine engine) {
  if (engine == Engine::Automatic && byteLocale()) {
    const std::string_view text(pattern.c_str(), size_t(pattern.length()));
    if (const PrecompiledAutomaton* built = findPrecompiled(text, translate)) {
      // Constant data: held without an owner.
      if (built->automaton) automaton_ = std::shared_ptr<const Automaton>(std::shared_ptr<void>(), built->automaton);
    } else {
      compileOnThisThread(pattern, translate);
    }
    if (automaton_) return;
  }
  auto* c = new Compiled;
  std::memset(&c->buffer, 0, sizeof c->buffer);
  // Room for the compiled code up front, as the library would grow to anyway.
  c->buffer.allocated = size_t(pattern.length()) * 5 + 16;
  c->buffer.buffer = static_cast<decltype(c->buffer.buffer)>(std::malloc(c->buffer.allocated));
  c->buffer.translate = translate ? const_cast<unsigned char*>(translate) : nullptr;
  c->buffer.no_sub = 1;
  const char* err;
  {
    std::lock_guard<std::mutex> lock(syntaxLock());
    reg_syntax_t saved = re_syntax_options;
    re_syntax_options = GrammarSyntax;
    err = re_compile_pattern(pattern.c_str(), size_t(pattern.length()), &c->buffer);
    re_syntax_options = saved;
  }
  if (err) {
    error = err;
    c->buffer.translate = nullptr;
    regfree(&c->buffer);
    delete c;
    return;
  }
  // The compiler lets ^ and $ match at line breaks too; a terminal's $ must
  // mean the end of the input only.
  c->buffer.newline_anchor = 0;
  // The translate table is ours and static; regfree must not free it.
  compiled_ = c;
}

void Matcher::release() {
  if (!compiled_) return;
  compiled_->buffer.translate = nullptr;
  regfree(&compiled_->buffer);
  delete compiled_;
  compiled_ = nullptr;
}

Matcher::~Matcher() { release(); }

bool Matcher::startBytes(uint64_t set[4], bool& empty) const {
  if (!automaton_) return false;
  automaton_->startBytes(set, empty);
  return true;
}

bool Matcher::certainBytes(uint64_t set[4]) const {
  if (!automaton_) return false;
  automaton_->certainBytes(set);
  return true;
}

int32_t Matcher::matchWithGnuRegex(const char* text, uint32_t length) const {
  if (!compiled_) return -1;
  regoff_t r = re_match(&compiled_->buffer, text, regoff_t(length), 0, nullptr);
  if (r < -1) return -2;
  return int32_t(r);
}

}  // namespace parse
