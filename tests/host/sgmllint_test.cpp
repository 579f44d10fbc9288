// sgmllint's command line: options, usage errors, output order and shape.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Exit status of one sgmllint run together with everything it wrote to standard output and
// standard error.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits on line feeds: a trailing newline adds no empty last line, and empty text gives no lines
// at all.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> r;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) r.push_back(line);
  return r;
}

// Each test runs in its own fresh temporary directory, removed in TearDown together with the
// captured input and output files.
class SgmllintTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, hence the writable pattern.data(); the trailing slash
    // lets dir_ + name form a path.
    std::string pattern = testing::TempDir() + "sgmllint-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ + name, std::ios::binary) << content;
    return dir_ + name;
  }

  // Runs sgmllint with args (none may hold a single quote), input on its
  // standard input.
  Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
    // Arguments are single-quoted for the shell; standard input comes from .in and the output goes
    // to .out and .err, all rewritten on every run.
    std::string command = SGMLLINT_PATH;
    for (const std::string& a : args) command += " '" + a + "'";
    const std::string in = write(".in", input);
    command += " <'" + in + "' >'" + dir_ + ".out' 2>'" + dir_ + ".err'";
    const int status = std::system(command.c_str());
    // A run killed by a signal fails here, since its exit status would mean nothing.
    EXPECT_TRUE(WIFEXITED(status)) << command;
    return {WEXITSTATUS(status), slurp(dir_ + ".out"), slurp(dir_ + ".err")};
  }

  std::string dir_;
};

TEST_F(SgmllintTest, HelpNamesEveryOptionAndExitsZero) {
  const Outcome r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // rfind(x, 0) == 0 is a starts-with test.
  EXPECT_EQ(r.out.rfind("Usage: sgmllint [OPTIONS] FILE...", 0), 0u);
  for (const char* option : {"-b, --base DIR", "-f, --format FMT", "-j, --jobs N", "-q, --quiet", "--no-sink",
                             "--plugin PATH", "-h, --help", "--version", "\"-\" for standard input"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  EXPECT_EQ(run({"-h"}).out, r.out);
}

TEST_F(SgmllintTest, VersionPrintsNameAndVersion) {
  const Outcome r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("sgmllint ", 0), 0u);
  EXPECT_EQ(lines(r.out).size(), 1u);
}

TEST_F(SgmllintTest, UsageErrorsExitTwoWithOneLine) {
  const std::string doc = write("a.sgml", "<!DOCTYPE a>");
  // Each case must exit 2, print nothing on standard output and exactly one line on standard
  // error: no file, an unknown or upper-case format, zero, non-numeric, trailing-garbage or
  // too-large job counts, unknown options, an option missing its argument at the end, and a
  // plug-in that is missing or not a library.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-q"},
      {"-f", "xml", doc},
      {"--format=JSON", doc},
      {"-j", "0", doc},
      {"-j", "two", doc},
      {"--jobs=2x", doc},
      {"-j", "100000", doc},
      {"--bogus", doc},
      {"-x", doc},
      {doc, "-b"},
      {doc, "--plugin"},
      {"--plugin", dir_ + "missing.so", doc},
      {"--plugin", doc, doc},  // not a library
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
  }
}

TEST_F(SgmllintTest, UnreadableFileIsReportedAndTheOthersAreAnalysed) {
  const std::string a = write("a.sgml", "<!DOCTYPE a>");
  const std::string b = write("b.sgml", "<!DOCTYPE b>");
  // The missing file and the directory each give one error line in argument order, yet a and b are
  // still analysed, b's result line coming last; the status is 2.
  const Outcome r = run({"-f", "json", a, dir_ + "missing.sgml", dir_, b});
  EXPECT_EQ(r.status, 2);
  const auto errors = lines(r.err);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("missing.sgml"), std::string::npos);
  EXPECT_NE(errors[1].find(dir_), std::string::npos);
  const auto out = lines(r.out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.back().rfind("{\"file\": \"" + b + "\", \"result\": ", 0), 0u);
  EXPECT_NE(r.out.find("{\"file\": \"" + a + "\", \"result\": "), std::string::npos);
}

TEST_F(SgmllintTest, ParallelJobsKeepEachFilesOutputWholeAndInOrder) {
  std::vector<std::string> args = {"-f", "json"};
  // Twelve files; the serial run's output is what every parallel run must reproduce byte for byte.
  for (int i = 0; i < 12; ++i) args.push_back(write("f" + std::to_string(i) + ".sgml", "<!DOCTYPE d" + std::to_string(i) + ">"));
  const Outcome serial = run(args);
  EXPECT_EQ(lines(serial.out).back().rfind("{\"file\": \"" + dir_ + "f11.sgml\", \"result\": ", 0), 0u);
  // Fewer, as many and more workers than processors; and all of them on a
  // single allowed processor, where no thread can start elsewhere.
  cpu_set_t all;
  // The affinity set here is inherited by the child that std::system starts; one holds only the
  // first allowed processor.
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  for (const cpu_set_t* allowed : {&all, &one}) {
    ASSERT_EQ(sched_setaffinity(0, sizeof *allowed, allowed), 0);
    // Two and four workers, and thirteen, which is more than there are files.
    for (const char* jobs : {"2", "4", "13"}) {
      std::vector<std::string> withJobs = {"-j", jobs};
      withJobs.insert(withJobs.end(), args.begin(), args.end());
      const Outcome parallel = run(withJobs);
      EXPECT_EQ(parallel.status, serial.status) << jobs;
      EXPECT_EQ(parallel.out, serial.out) << jobs;
    }
  }
  // The full set is restored so later tests run unrestricted.
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST_F(SgmllintTest, JsonEscapesFileNamesAndKeepsThemUtf8) {
  // The name holds a quote, a backslash, a tab and a non-ASCII byte; in the JSON the first three
  // are escaped and the byte appears as its two-byte UTF-8 form.
  const std::string name = write("a\"b\\c\t\xe9.sgml", "<!DOCTYPE a>");
  const Outcome r = run({"--format", "json", name});
  EXPECT_NE(r.out.find("{\"file\": \"" + dir_ + "a\\\"b\\\\c\\t\xc3\xa9.sgml\", \"result\": "), std::string::npos)
      << r.out;
}

TEST_F(SgmllintTest, JsonMessageObjectsHaveEveryField) {
  const std::string doc = write("a.sgml", "<!DOCTYPE a>");
  const Outcome r = run({"-f", "json", doc});
  const auto out = lines(r.out);
  ASSERT_GE(out.size(), 2u);
  // Every line but the last is a message object; the last is the file's result line.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    SCOPED_TRACE(out[i]);
    EXPECT_EQ(out[i].rfind("{\"file\": \"" + doc + "\", \"severity\": ", 0), 0u);
    for (const char* field : {"\"level\": \"", "\"text\": \"", "\"line\": ", "\"column\": "})
      EXPECT_NE(out[i].find(field), std::string::npos) << field;
  }
  EXPECT_EQ(r.status, 1);
}

TEST_F(SgmllintTest, StandardInputIsTheFileDash) {
  const Outcome r = run({"-f", "json", "-"}, "<!DOCTYPE a>");
  EXPECT_EQ(lines(r.out).back().rfind("{\"file\": \"-\", \"result\": ", 0), 0u);
}

TEST_F(SgmllintTest, TextFormatEndsAStoppedAnalysisWithItsFatalLine) {
  const std::string doc = write("a.sgml", "<!DOCTYPE a>");
  const Outcome r = run({"-b", dir_, doc});
  EXPECT_EQ(r.status, 1);
  // Text format writes "path: fatal: text"; the summary on standard error counts the files, and -q
  // suppresses it.
  EXPECT_EQ(lines(r.out).back(), doc + ": fatal: Validation error, unable to validate document.");
  EXPECT_NE(r.err.find("1 file"), std::string::npos);
  EXPECT_EQ(run({"-q", doc}).err, "");  // no summary when quiet
}

TEST_F(SgmllintTest, WithoutSinkNoMessageReachesTheHost) {
  const std::string doc = write("a.sgml", "<!DOCTYPE a>");
  // Three workers and the same file twice; with no sink no message object is written, and the last
  // line reports result 8.
  const Outcome r = run({"--no-sink", "-j", "3", "-f", "json", doc, doc});
  EXPECT_EQ(r.out.find("\"severity\": "), std::string::npos);
  const auto out = lines(r.out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.back().rfind("{\"file\": \"" + doc + "\", \"result\": 8}", 0), 0u);
}

}  // namespace
