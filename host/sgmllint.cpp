// sgmllint: checks SGML documents from the command line. It is a host of the
// SGML parser plug-in: it loads the plug-in, serves each file through its own
// resource provider, receives every message through the sink it installs in
// the services library, and prints them as text or JSON Lines.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/message_sink.h"
#include "host/processor.h"
#include "host/resource.h"
#include "host/services.h"
#include "stl/string.h"

namespace {

constexpr const char* Program = "sgmllint";
// More threads than this only add memory: each holds a grammar of its own.
constexpr int MaxJobs = 256;
// The provider hands sizes over as 32-bit numbers.
constexpr uint64_t MaxInputSize = UINT32_MAX;

constexpr const char* HelpText =
    "Usage: sgmllint [OPTIONS] FILE...\n"
    "Check SGML documents with the SGML parser plug-in and print every message\n"
    "it reports.\n"
    "\n"
    "  -b, --base DIR     host base directory; the plug-in reads DIR/sgml/catalog and\n"
    "                     DIR/sgml/... files (default: the current directory). A missing\n"
    "                     trailing slash is added.\n"
    "  -f, --format FMT   text (default) or json (JSON Lines: one object per message\n"
    "                     and one {\"file\", \"result\"} object per file)\n"
    "  -j, --jobs N       analyse the files with N processors in parallel (default 1);\n"
    "                     each file's output still appears whole and in input order\n"
    "  -q, --quiet        text format: print only error and fatal messages, and no\n"
    "                     summary\n"
    "      --no-sink      the host returns no message sink (service 2 gives null), so\n"
    "                     the plug-in writes its messages to standard output itself;\n"
    "                     files are then analysed one at a time, and the exit status\n"
    "                     reflects only the result codes\n"
    "      --plugin PATH  the plug-in library to load (default: ../lib/libsgmlparser.so\n"
    "                     relative to this program)\n"
    "  -h, --help         print this help and exit\n"
    "      --version      print the version and exit\n"
    "FILE may be \"-\" for standard input.\n"
    "\n"
    "Text output is one line per message, FILE:LINE:COL: LEVEL: TEXT (LINE and COL\n"
    "count from 1) or FILE: LEVEL: TEXT, with a summary on standard error.\n"
    "\n"
    "Exit status: 0 when every file was analysed to its end and no error or fatal\n"
    "message was reported; 1 otherwise; 2 for a usage error, a file that cannot be\n"
    "read, or a plug-in that cannot be loaded.\n";

enum ExitStatus { Clean = 0, Findings = 1, Trouble = 2 };

struct Options {
  std::string base = "./";
  bool json = false;
  int jobs = 1;
  bool quiet = false;
  bool noSink = false;
  std::string plugin;
  std::vector<std::string> files;
};

// ---- Text conversions -------------------------------------------------------

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Length of the valid UTF-8 sequence at s[i], or 0; fills cp.
int decodeUtf8(const std::string& s, size_t i, uint32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  int len;
  uint32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + size_t(len) > s.size()) return 0;
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + size_t(k)]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Code points of bytes: UTF-8 where it is valid, Latin-1 byte by byte where
// it is not, as the plug-in reads narrow text.
template <typename Visit>
void forEachCodePoint(const std::string& bytes, Visit visit) {
  for (size_t i = 0; i < bytes.size();) {
    uint32_t cp = 0;
    int len = decodeUtf8(bytes, i, cp);
    if (len == 0) {
      cp = static_cast<unsigned char>(bytes[i]);
      len = 1;
    }
    visit(cp);
    i += size_t(len);
  }
}

stl::_string<wchar_t> toWide(const std::string& bytes) {
  stl::_string<wchar_t> wide;
  forEachCodePoint(bytes, [&](uint32_t cp) { wide.append(static_cast<wchar_t>(cp)); });
  return wide;
}

std::string toUtf8(const stl::_string<wchar_t>& wide) {
  std::string out;
  for (int32_t i = 0; i < wide.length(); ++i) appendUtf8(out, static_cast<uint32_t>(wide[i]));
  return out;
}

// A JSON string literal: always valid UTF-8, control characters escaped.
std::string jsonString(const std::string& bytes) {
  std::string out = "\"";
  forEachCodePoint(bytes, [&](uint32_t cp) {
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (cp < 0x20 || cp == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(cp));
          out += buf;
        } else {
          appendUtf8(out, cp);
        }
    }
  });
  out += '"';
  return out;
}

// A message text on one line of the text format: line breaks and other
// control characters are shown escaped.
std::string oneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if ((u < 0x20 && c != '\t') || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(u));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

std::string levelName(uint32_t severity) {
  switch (severity) {
    case MessageSink::Information: return "info";
    case MessageSink::Warning: return "warning";
    case MessageSink::Error: return "error";
    case MessageSink::Fatal: return "fatal";
    default: return std::to_string(severity);
  }
}

// ---- Messages of one file ---------------------------------------------------

struct Message {
  uint32_t severity;
  std::string text;  // UTF-8
  bool positioned;
  int32_t line;
  int32_t column;
};

// Everything one file produced, kept until it is its turn to be printed.
struct FileReport {
  std::string name;
  // Every message, or (keepAll false: quiet text output, which prints and
  // counts nothing else) only the errors and fatal ones.
  bool keepAll = true;
  std::vector<Message> messages;
  bool analysed = false;
  uint32_t result = 0;
  std::string stdoutText;
  std::string stderrText;
  bool done = false;
};

// The file being analysed on this thread: the sink is one per process, the
// analyses of several threads run at once, and each analysis posts on the
// thread that called analyze.
thread_local FileReport* currentFile = nullptr;

// Severities that make the exit status 1.
bool isFailure(uint32_t severity) { return severity == MessageSink::Error || severity == MessageSink::Fatal; }

class RoutingSink final : public MessageSink {
 public:
  void post(uint32_t severity, const stl::_string<wchar_t>& text, uint32_t) override {
    if (kept(severity)) currentFile->messages.push_back({severity, toUtf8(text), false, 0, 0});
  }
  void postAt(uint32_t severity, const stl::_string<wchar_t>& text, uint32_t, int32_t line, int32_t column,
              uint32_t) override {
    if (kept(severity)) currentFile->messages.push_back({severity, toUtf8(text), true, line, column});
  }

 private:
  static bool kept(uint32_t severity) {
    return currentFile && (currentFile->keepAll || isFailure(severity));
  }
};

RoutingSink routingSink;

// ---- Resources ----------------------------------------------------------------

// Serves file contents to the analyzers of one processor (one thread).
class FileProvider final : public DedOzoz::ResourceProvider {
 public:
  // A new resource holding one reference, which the RawResource made for it
  // adopts.
  uint32_t add(std::string content) {
    const uint32_t id = next_++;
    entries_[id] = Entry{std::move(content), 1};
    return id;
  }

  void acquire(uint32_t id) override {
    auto it = entries_.find(id);
    if (it != entries_.end()) ++it->second.references;
  }
  void release(uint32_t id) override {
    auto it = entries_.find(id);
    if (it != entries_.end() && --it->second.references == 0) entries_.erase(it);
  }
  uint32_t notify(const DedOzoz::RawResource*, uint32_t) override { return 0; }
  uint32_t size(const DedOzoz::RawResource* resource) override {
    const Entry* e = find(resource);
    return e ? uint32_t(e->content.size()) : 0;
  }
  // Copies what lies within the content and zeroes the rest of the request.
  uint32_t read(const DedOzoz::RawResource* resource, uint32_t offset, uint32_t length, char* buffer) override {
    const Entry* e = find(resource);
    uint32_t copied = 0;
    if (e && offset < e->content.size()) copied = uint32_t(std::min<size_t>(length, e->content.size() - offset));
    if (copied) std::memcpy(buffer, e->content.data() + offset, copied);
    if (length > copied) std::memset(buffer + copied, 0, length - copied);
    return copied;
  }

 private:
  struct Entry {
    std::string content;
    int32_t references;
  };
  const Entry* find(const DedOzoz::RawResource* resource) const {
    if (!resource) return nullptr;
    auto it = entries_.find(resource->id);
    return it == entries_.end() ? nullptr : &it->second;
  }

  std::map<uint32_t, Entry> entries_;
  uint32_t next_ = 1;
};

// Reads all of fd into out; false with a reason when it cannot.
bool readAll(int fd, std::string& out, std::string& reason) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      return false;
    }
    if (out.size() + size_t(n) > MaxInputSize) {
      reason = "file too large (4 GiB or more)";
      return false;
    }
    out.append(buf, size_t(n));
  }
}

bool readFile(const std::string& path, std::string& out, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  const bool regular = known && S_ISREG(st.st_mode);
  bool ok = true;
  if (known && S_ISDIR(st.st_mode)) {
    reason = std::strerror(EISDIR);
    ok = false;
  } else if (regular && uint64_t(st.st_size) > MaxInputSize) {
    reason = "file too large (4 GiB or more)";
    ok = false;
  } else {
    // A regular file is read into a string of its size: growing to it would
    // take up to twice the memory.
    if (regular) out.reserve(size_t(st.st_size) + 1);
    ok = readAll(fd, out, reason);
  }
  ::close(fd);
  return ok;
}

// ---- Output -------------------------------------------------------------------

void format(const Options& o, FileReport& f) {
  std::string& out = f.stdoutText;
  if (o.json) {
    const std::string file = jsonString(f.name);
    for (const Message& m : f.messages) {
      out += "{\"file\": " + file + ", \"severity\": " + std::to_string(m.severity) +
             ", \"level\": " + jsonString(levelName(m.severity)) + ", \"text\": " + jsonString(m.text) +
             ", \"line\": " + (m.positioned ? std::to_string(m.line) : "null") +
             ", \"column\": " + (m.positioned ? std::to_string(m.column) : "null") + "}\n";
    }
    out += "{\"file\": " + file + ", \"result\": " + std::to_string(f.result) + "}\n";
    return;
  }
  for (const Message& m : f.messages) {
    if (o.quiet && !isFailure(m.severity)) continue;
    out += f.name;
    if (m.positioned)
      out += ":" + std::to_string(int64_t(m.line) + 1) + ":" + std::to_string(int64_t(m.column) + 1);
    out += ": " + levelName(m.severity) + ": " + oneLine(m.text) + "\n";
  }
}

void emit(FileReport& f) {
  if (!f.stdoutText.empty()) std::fwrite(f.stdoutText.data(), 1, f.stdoutText.size(), stdout);
  if (!f.stderrText.empty()) {
    std::fflush(stdout);
    std::fwrite(f.stderrText.data(), 1, f.stderrText.size(), stderr);
  }
  std::fflush(stdout);
  // Printed output is not needed again; the counts stay.
  f.stdoutText.clear();
  f.stderrText.clear();
}

// ---- Analysis -----------------------------------------------------------------

struct Plugin {
  void* handle = nullptr;
  CreateProcessorInterfaceFn create = nullptr;
};

struct Input {
  const Options* options;
  const stl::_string<wchar_t>* base;
  const Plugin* plugin;
  const std::string* standardInput;  // read once, before any analysis
};

void analyseFile(const Input& in, DedOzoz::Processor& processor, FileProvider& provider, FileReport& f) {
  std::string content, reason;
  const bool ok = f.name == "-" ? (content = *in.standardInput, true) : readFile(f.name, content, reason);
  if (!ok) {
    f.stderrText = std::string(Program) + ": " + f.name + ": " + reason + "\n";
    return;
  }
  {
    DedOzoz::RawResource resource(&provider, provider.add(std::move(content)), toWide(f.name));
    std::unique_ptr<DedOzoz::Analyzer> analyzer(processor.createAnalyzer(resource));
    if (!analyzer) {
      f.stderrText = std::string(Program) + ": " + f.name + ": the plug-in made no analyzer\n";
      return;
    }
    currentFile = &f;
    f.result = analyzer->analyze();
    currentFile = nullptr;
    f.analysed = true;
  }
  format(*in.options, f);
}

// A processor of the plug-in, deleted with this object.
struct ProcessorHandle {
  ~ProcessorHandle() { delete processor; }
  DedOzoz::Processor* processor = nullptr;
};

bool makeProcessor(const Input& in, ProcessorHandle& h, std::string& reason) {
  h.processor = in.plugin->create(in.base);
  if (!h.processor) {
    reason = "the plug-in made no processor";
    return false;
  }
  if (!h.processor->acceptsType(stl::_string<wchar_t>(L"text/sgml"))) {
    reason = "the plug-in does not accept text/sgml";
    return false;
  }
  return true;
}

// Files one after the other with one processor, printed as each is done.
bool runSerial(const Input& in, std::vector<FileReport>& reports, std::string& reason) {
  ProcessorHandle h;
  if (!makeProcessor(in, h, reason)) return false;
  FileProvider provider;
  for (FileReport& f : reports) {
    analyseFile(in, *h.processor, provider, f);
    emit(f);
  }
  return true;
}

// Threads that start where the calling thread is not running.
//
// A new thread is woken on its creator's processor and only moved to an idle
// one at the scheduler's next balancing tick, milliseconds later: long enough
// for a run of small files to lose a good part of what a second processor
// gains, with its creator or itself waiting all that time. So each thread is
// created bound to one of the other processors this process may use, and
// lets the binding go as soon as it runs there; the scheduler then moves it
// as it likes.
class SpreadThreads {
 public:
  SpreadThreads() {
    if (::sched_getaffinity(0, sizeof allowed_, &allowed_) != 0) return;
    const int here = ::sched_getcpu();
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &allowed_) && c != here) others_.push_back(c);
  }
  ~SpreadThreads() {
    for (pthread_t t : threads_) ::pthread_join(t, nullptr);
  }
  SpreadThreads(const SpreadThreads&) = delete;
  SpreadThreads& operator=(const SpreadThreads&) = delete;

  // Starts body (which must outlive the threads) on a new thread; false when
  // none could be made.
  bool start(const std::function<void()>& body) {
    // Bound where that is possible; where the binding is refused, as a plain
    // thread, which only starts later.
    return (!others_.empty() && create(body, others_[threads_.size() % others_.size()])) || create(body, -1);
  }

 private:
  struct Start {
    const std::function<void()>* body;
    cpu_set_t allowed;
    bool bound;
  };

  // A thread running body, bound to processor cpu until it runs (none: -1).
  bool create(const std::function<void()>& body, int cpu) {
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0) return false;
    bool ok = true;
    if (cpu >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      ok = ::pthread_attr_setaffinity_np(&attr, sizeof one, &one) == 0;
    }
    auto s = std::make_unique<Start>(Start{&body, allowed_, cpu >= 0});
    pthread_t t;
    ok = ok && ::pthread_create(&t, &attr, &run, s.get()) == 0;
    ::pthread_attr_destroy(&attr);
    if (!ok) return false;
    s.release();  // the thread owns it now
    threads_.push_back(t);
    return true;
  }

  static void* run(void* p) {
    const std::unique_ptr<Start> s(static_cast<Start*>(p));
    if (s->bound) ::sched_setaffinity(0, sizeof s->allowed, &s->allowed);
    (*s->body)();
    return nullptr;
  }

  cpu_set_t allowed_{};
  std::vector<int> others_;
  std::vector<pthread_t> threads_;
};

// Files shared out among workers, each with its own processor: jobs - 1 new
// threads and the calling one, which would otherwise only wait. The worker
// that finishes a file prints every file from the first unprinted one that
// is done, so output keeps input order and appears as soon as it can, with no
// thread waking for each file to print it.
bool runParallel(const Input& in, int jobs, std::vector<FileReport>& reports, std::string& reason) {
  // Each new thread allocates from an arena of its own, which the C library
  // grows a page at a time, a system call each, and hands back to the system
  // whenever 128 KB at its top are free, to fault the same pages in again for
  // the next file: for 200 small files, some fifty calls and several trims in
  // the middle of the run, where the threads' time is the run's. An arena
  // made with a megabyte of room, and freed memory kept until the end, do
  // without them. (A single thread's heap grows by 128 KB at a time and
  // gained nothing.)
  mallopt(M_TOP_PAD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  std::mutex m;
  std::atomic<size_t> nextFile{0};
  size_t nextToPrint = 0;  // guarded by m
  std::string failure;     // guarded by m; nothing is printed once it is set

  auto work = [&]() {
    ProcessorHandle h;
    std::string why;
    const bool ready = makeProcessor(in, h, why);
    FileProvider provider;
    for (;;) {
      const size_t i = nextFile.fetch_add(1);
      if (i >= reports.size()) break;
      if (ready) analyseFile(in, *h.processor, provider, reports[i]);
      std::lock_guard<std::mutex> lock(m);
      reports[i].done = true;
      if (!ready) {
        if (failure.empty()) failure = why;
        nextFile = reports.size();
      }
      if (!failure.empty()) continue;
      while (nextToPrint < reports.size() && reports[nextToPrint].done) emit(reports[nextToPrint++]);
    }
  };

  {
    const std::function<void()> body = work;
    SpreadThreads threads;
    for (int k = 1; k < jobs; ++k)
      if (!threads.start(body)) break;  // fewer workers do the same work
    work();
  }
  if (!failure.empty()) {
    reason = failure;
    return false;
  }
  return true;
}

// ---- Command line -------------------------------------------------------------

[[noreturn]] void usageError(const std::string& what) {
  std::fprintf(stderr, "%s: %s (see %s --help)\n", Program, what.c_str(), Program);
  std::exit(Trouble);
}

// The option getopt_long just refused: a short one by its letter, a long one
// as written.
std::string offending(char** argv) {
  if (optopt > 0 && optopt < 256) return std::string("-") + char(optopt);
  return argv[optind - 1];
}

Options parseOptions(int argc, char** argv) {
  enum { NoSinkOption = 256, PluginOption, VersionOption };
  static const option longOptions[] = {
      {"base", required_argument, nullptr, 'b'},  {"format", required_argument, nullptr, 'f'},
      {"jobs", required_argument, nullptr, 'j'},  {"quiet", no_argument, nullptr, 'q'},
      {"no-sink", no_argument, nullptr, NoSinkOption}, {"plugin", required_argument, nullptr, PluginOption},
      {"help", no_argument, nullptr, 'h'},        {"version", no_argument, nullptr, VersionOption},
      {nullptr, 0, nullptr, 0}};
  Options o;
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":b:f:j:qh", longOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'b':
        o.base = optarg;
        if (o.base.empty()) o.base = "./";
        if (o.base.back() != '/') o.base += '/';
        break;
      case 'f':
        if (std::strcmp(optarg, "text") == 0)
          o.json = false;
        else if (std::strcmp(optarg, "json") == 0)
          o.json = true;
        else
          usageError("unknown format '" + std::string(optarg) + "', expected text or json");
        break;
      case 'j': {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(optarg, &end, 10);
        if (!*optarg || *end || errno || n < 1 || n > MaxJobs)
          usageError("--jobs needs a number from 1 to " + std::to_string(MaxJobs) + ", not '" + optarg + "'");
        o.jobs = int(n);
        break;
      }
      case 'q': o.quiet = true; break;
      case NoSinkOption: o.noSink = true; break;
      case PluginOption:
        if (!*optarg) usageError("--plugin needs a path");
        o.plugin = optarg;
        break;
      case 'h':
        std::fputs(HelpText, stdout);
        std::exit(Clean);
      case VersionOption:
        std::printf("%s %s\n", Program, SGMLLINT_VERSION);
        std::exit(Clean);
      case ':': usageError("option '" + offending(argv) + "' needs an argument");
      default: usageError("unknown option '" + offending(argv) + "'");
    }
  }
  for (int i = optind; i < argc; ++i) o.files.emplace_back(argv[i]);
  if (o.files.empty()) usageError("no input files");
  return o;
}

// The plug-in next to this program: ../lib/libsgmlparser.so from its own
// directory.
std::string defaultPluginPath() {
  std::string self(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) return "libsgmlparser.so";
  self.resize(size_t(n));
  const size_t slash = self.rfind('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/../lib/libsgmlparser.so";
}

bool loadPlugin(const std::string& path, Plugin& p, std::string& reason) {
  p.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!p.handle) {
    const char* e = ::dlerror();
    reason = e ? e : ("cannot load " + path);
    return false;
  }
  p.create = reinterpret_cast<CreateProcessorInterfaceFn>(::dlsym(p.handle, "CreateProcessorInterface"));
  if (!p.create) {
    reason = path + ": no CreateProcessorInterface";
    ::dlclose(p.handle);
    p.handle = nullptr;
    return false;
  }
  return true;
}

struct Totals {
  size_t files = 0, analysed = 0, unreadable = 0, failed = 0;
  size_t fatal = 0, error = 0, warning = 0, info = 0, other = 0;
};

Totals count(const std::vector<FileReport>& reports) {
  Totals t;
  t.files = reports.size();
  for (const FileReport& f : reports) {
    if (!f.analysed) {
      ++t.unreadable;
      continue;
    }
    ++t.analysed;
    bool failed = f.result != DedOzoz::Analyzer::Completed;
    for (const Message& m : f.messages) {
      failed = failed || isFailure(m.severity);
      switch (m.severity) {
        case MessageSink::Fatal: ++t.fatal; break;
        case MessageSink::Error: ++t.error; break;
        case MessageSink::Warning: ++t.warning; break;
        case MessageSink::Information: ++t.info; break;
        default: ++t.other;
      }
    }
    if (failed) ++t.failed;
  }
  return t;
}

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void printSummary(const Totals& t) {
  std::string s = std::string(Program) + ": " + plural(t.files, "file", "files") + ", " +
                  std::to_string(t.failed) + " failed; " + std::to_string(t.fatal) + " fatal, " +
                  plural(t.error, "error", "errors") + ", " + plural(t.warning, "warning", "warnings") + ", " +
                  plural(t.info, "note", "notes");
  if (t.other) s += ", " + plural(t.other, "other message", "other messages");
  if (t.unreadable) s += "; " + plural(t.unreadable, "file", "files") + " not read";
  s += "\n";
  std::fputs(s.c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);

  std::string reason;
  std::string standardInput;
  if (std::find(options.files.begin(), options.files.end(), "-") != options.files.end() &&
      !readAll(STDIN_FILENO, standardInput, reason)) {
    std::fprintf(stderr, "%s: -: %s\n", Program, reason.c_str());
    return Trouble;
  }

  Plugin plugin;
  const std::string pluginPath = options.plugin.empty() ? defaultPluginPath() : options.plugin;
  if (!loadPlugin(pluginPath, plugin, reason)) {
    std::fprintf(stderr, "%s: cannot load the plug-in: %s\n", Program, reason.c_str());
    return Trouble;
  }
  SetHXSMessageSink(options.noSink ? nullptr : &routingSink);

  const stl::_string<wchar_t> base = toWide(options.base);
  const Input in{&options, &base, &plugin, &standardInput};
  std::vector<FileReport> reports(options.files.size());
  for (size_t i = 0; i < reports.size(); ++i) {
    reports[i].name = options.files[i];
    reports[i].keepAll = options.json || !options.quiet;
  }

  // Without a sink the plug-in prints for itself, and only one analysis at
  // a time keeps each file's lines together.
  const int jobs = options.noSink ? 1 : std::min<int>(options.jobs, int(reports.size()));
  const bool ran = jobs <= 1 ? runSerial(in, reports, reason) : runParallel(in, jobs, reports, reason);
  SetHXSMessageSink(nullptr);
  ::dlclose(plugin.handle);
  if (!ran) {
    std::fprintf(stderr, "%s: %s\n", Program, reason.c_str());
    return Trouble;
  }

  const Totals totals = count(reports);
  if (!options.json && !options.quiet) printSummary(totals);
  if (totals.unreadable) return Trouble;
  return totals.failed ? Findings : Clean;
}
