// The command line reader the tools share: options, values, "--", unknown
// options, and the exit code of a usage error.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/command_line.h"

namespace {

struct Outcome {
  std::optional<int> end;
  std::vector<std::string> positional;
  std::string seen;  // "--flag;--value=v;" in the order the handlers ran
  std::string errors;
};

// Reads `args` with one option that takes a value ("--value", refusing the
// value "bad") and one that does not ("--flag").
Outcome Read(std::vector<std::string> args) {
  Outcome out;
  const std::vector<tools::OptionSpec> optionSpecs = {
      {"--value", true,
       [&](const std::string& value) {
         if (value == "bad") return std::string("--value refuses bad");
         out.seen += "--value=" + value + ";";
         return std::string();
       }},
      {"--flag", false, [&](const std::string&) { out.seen += "--flag;"; return std::string(); }},
  };
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  out.end = tools::ReadCommandLine(static_cast<int>(args.size()), argv.data(), "prog", "the help\n", optionSpecs,
                                   &out.positional);
  (void)testing::internal::GetCapturedStdout();
  out.errors = testing::internal::GetCapturedStderr();
  return out;
}

TEST(CommandLine, OptionsValuesAndPositionalsInOrder) {
  const Outcome o = Read({"a", "--flag", "--value", "-x", "-", "b", "--", "--flag", "-y"});
  EXPECT_EQ(o.end, std::nullopt);
  EXPECT_EQ(o.seen, "--flag;--value=-x;");  // a value may begin with '-'
  EXPECT_EQ(o.positional, (std::vector<std::string>{"a", "-", "b", "--flag", "-y"}));
  EXPECT_EQ(o.errors, "");
}

TEST(CommandLine, UsageErrorsEndWithTwoAndNameTheProblem) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{"--value"}, "--value needs a value"},
      {{"a", "--value", "bad"}, "--value refuses bad"},
      {{"--other"}, "unknown option --other"},
      {{"-q", "--help"}, "unknown option -q"},  // read in order: the error comes first
  };
  for (const Case& c : cases) {
    const Outcome o = Read(c.args);
    EXPECT_EQ(o.end, 2) << c.problem;
    EXPECT_EQ(o.errors, "prog: " + c.problem + "\nTry 'prog --help'.\n");
  }
}

TEST(CommandLine, HelpAndVersionEndWithZero) {
  for (const char* info : {"--help", "-h", "--version", "-V"}) {
    const Outcome o = Read({"a", info, "--other"});
    EXPECT_EQ(o.end, 0) << info;
    EXPECT_EQ(o.errors, "") << info;
  }
  // After "--" they are positional arguments.
  EXPECT_EQ(Read({"--", "--help"}).positional, std::vector<std::string>{"--help"});
}

}  // namespace
