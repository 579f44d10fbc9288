/*
 * Creates a temporary base directory once per process and removes it when the process ends; its
 * sgml/ subdirectory holds a catalog, a DTD and two external parameter entities. It also records
 * the messages posted during a fuzz run. baseDirectory holds a function-local static Base whose
 * member initialiser calls makeBase, which writes the four files through writeFile, and the
 * static's destructor deletes the tree. RecordingSink narrows each wide message text with
 * EntityConvert and stores it. It aborts the process on a severity outside the four known ones or
 * on a negative position.
 */
#include "fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "stl/convert.h"

namespace fuzz {

namespace {

// Prints the failed step on stderr, then aborts, so that a setup error stops the run.
void fail(const char* what) {
  std::fprintf(stderr, "fuzz setup: %s\n", what);
  std::abort();
}

// The external definition a fuzzed document reaches through the catalog:
// small, but with every kind of declaration and an external parameter
// entity, so that documents reach validation with something to check.
constexpr const char* BaseDtd = R"(<!ENTITY % symbols PUBLIC "-//FUZZ//ENTITIES Symbols//EN">
%symbols;
<!ENTITY % inline "#PCDATA|EM|BR">
<!ELEMENT DOC - - (HEAD?, (P|LIST)*, TAIL?) +(NOTE)>
<!ELEMENT HEAD O O (TITLE & DATE?)>
<!ELEMENT (TITLE|DATE) - O (%inline;)*>
<!ELEMENT P - O (%inline;)*>
<!ELEMENT LIST - - (ITEM+)>
<!ELEMENT ITEM - O (P|LIST)*>
<!ELEMENT EM - - (#PCDATA)>
<!ELEMENT NOTE - - (#PCDATA) -(NOTE)>
<!ELEMENT BR - O EMPTY>
<!ELEMENT TAIL - O CDATA>
<!ATTLIST DOC ID ID #IMPLIED VERSION NUMBER #FIXED "1" KIND (a|b|c) a>
<!ATTLIST P ALIGN (left|right) left REF IDREF #IMPLIED NAMES NAMES #IMPLIED>
<!ATTLIST LIST SIZE NUMBER #REQUIRED LINKS ENTITIES #IMPLIED>
<!ENTITY ent "replacement <em>text</em>">
<!ENTITY cd CDATA "<not markup>">
)";

// The loop entity is declared by public identifier, and the catalog maps that identifier to
// loop.ent, whose text references %loop; again, so resolving it leads back to itself.
constexpr const char* SymbolsEnt = R"(<!ENTITY amp "&#38;">
<!ENTITY % loop PUBLIC "-//FUZZ//ENTITIES Loop//EN">
)";

// An external parameter entity that refers to itself.
constexpr const char* LoopEnt = "<!-- again -->%loop;\n";

// Maps each public identifier used by the files above, and the system identifier sys.dtd, to the
// name of a file that makeBase writes beside the catalog in sgml/.
constexpr const char* Catalog = R"(-- Catalog of the fuzz base directory.
PUBLIC "-//FUZZ//DTD Doc//EN" base.dtd
PUBLIC "-//FUZZ//ENTITIES Symbols//EN" symbols.ent
PUBLIC "-//FUZZ//ENTITIES Loop//EN" loop.ent
SYSTEM "sys.dtd" base.dtd
)";

// mkdtemp replaces the six X's in pattern with a unique suffix and creates the directory with
// owner-only permissions; the returned path ends with "/", so callers append names directly.
std::string makeBase() {
  char pattern[] = "/tmp/sgmlfuzz_XXXXXX";
  if (!::mkdtemp(pattern)) fail("cannot create a temporary directory");
  std::string base = std::string(pattern) + "/";
  if (::mkdir((base + "sgml").c_str(), 0700) != 0) fail("cannot create sgml/");
  const std::string dir = base + "sgml/";
  // strlen gives the text's length, so each file gets the text without its terminating NUL.
  const auto put = [&](const char* name, const char* text) { writeFile(dir + name, text, std::strlen(text)); };
  put("base.dtd", BaseDtd);
  put("symbols.ent", SymbolsEnt);
  put("loop.ent", LoopEnt);
  put("catalog", Catalog);
  return base;
}

// The member initialiser creates the directory. The destructor removes the whole tree through the
// error_code overload, so that a failed removal at exit does not throw.
struct Base {
  std::string path = makeBase();
  ~Base() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// Converts into a char string, then copies exactly length() bytes, so the result does not depend
// on a terminator.
std::string narrow(const stl::_string<wchar_t>& text) {
  stl::_string<char> out;
  stl::EntityConvert(text, out);
  return std::string(out.c_str(), size_t(out.length()));
}

// Accepts only the four severities that MessageSink names; any other value is printed and aborts,
// which the fuzzer reports as a crash.
void check(uint32_t severity) {
  if (severity != MessageSink::Information && severity != MessageSink::Warning &&
      severity != MessageSink::Error && severity != MessageSink::Fatal) {
    std::fprintf(stderr, "message with severity %u\n", severity);
    std::abort();
  }
}

}  // namespace

// C++ initialises a function-local static on the first call, even with concurrent callers, and
// destroys it at static destruction, so the files exist exactly while the process runs.
const std::string& baseDirectory() {
  static Base base;
  return base.path;
}

std::string sgmlDirectory() { return baseDirectory() + "sgml/"; }

// For an empty write, fwrite is skipped and the file is left empty. fclose is checked because
// buffered bytes may fail to reach the file only when it closes.
void writeFile(const std::string& path, const void* bytes, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fail("cannot write a file");
  if (size && std::fwrite(bytes, 1, size, f) != size) fail("short write");
  if (std::fclose(f) != 0) fail("cannot close a file");
}

// Unpositioned messages are stored with -1 for line and column, a value postAt never stores
// because it aborts on negatives.
void RecordingSink::post(uint32_t severity, const stl::_string<wchar_t>& text, uint32_t) {
  check(severity);
  messages.push_back({severity, narrow(text), -1, -1});
}

void RecordingSink::postAt(uint32_t severity, const stl::_string<wchar_t>& text, uint32_t, int32_t line,
                           int32_t column, uint32_t) {
  check(severity);
  // A negative line or column lies before the document's start; aborting makes the fuzzer keep the
  // input that caused it.
  if (line < 0 || column < 0) {
    std::fprintf(stderr, "message at line %d, column %d\n", line, column);
    std::abort();
  }
  messages.push_back({severity, narrow(text), line, column});
}

}  // namespace fuzz
