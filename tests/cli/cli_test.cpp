// quillet-cli run as a program: output formats, messages and exit statuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/file_paths.h"
#include "cli_test_support.h"

namespace quillet {
namespace {

TEST(Cli, InfoListsEveryReadableFileAndReportsTheOthers) {
  std::string mono = MakeFile("mono.fit", 16, 2, 4, 3, 1, 32768.0,
                              [](int, int r, int c) { return static_cast<float>(r * 4 + c) * 1000.5f; });
  std::string rgb = MakeFile("rgb.fit", -32, 3, 2, 2, 3, 0.0,
                             [](int p, int r, int c) { return p - 0.1f * static_cast<float>(r + c); });
  std::string text = (Scratch() / "notes.txt").string();
  std::ofstream(text) << "just text\n";
  Result result = RunCli({"info", mono, text, rgb});
  EXPECT_EQ(result.status, 2);
  // 11005.5 is stored as 11005.5 - 32768 cut toward zero, -21762, and reads as 11006.
  // Later fields (the display range) may follow the ones checked here.
  std::string expected[] = {
      mono + ": bitpix=16 naxis=2 naxis1=4 naxis2=3 naxis3=1 bzero=32768 bscale=1 type=1 cards=36 min=0 max=11006",
      rgb + ": bitpix=-32 naxis=3 naxis1=2 naxis2=2 naxis3=3 bzero=0 bscale=1 type=2 cards=36 min=-0.200000003 max=2"};
  std::istringstream lines(result.out);
  std::string line;
  for (const std::string& start : expected) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.substr(0, start.size()), start);
    EXPECT_TRUE(line.size() == start.size() || line[start.size()] == ' ') << line;
  }
  EXPECT_FALSE(std::getline(lines, line)) << "one line per readable file";
  EXPECT_EQ(result.err, Message302("notes.txt"));
  EXPECT_EQ(RunCli({"info", mono}).status, 0);
}

TEST(Cli, DumpPrintsRowsAndSeparatesPlanes) {
  std::string path = MakeFile("dump.fit", -32, 3, 3, 2, 2, 0.0,
                              [](int p, int r, int c) { return p * 100.0f + r * 10.0f + c + 0.25f; });
  Result result = RunCli({"dump", path});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "0.25 1.25 2.25\n10.25 11.25 12.25\n\n100.25 101.25 102.25\n110.25 111.25 112.25\n");
  path = MakeFile("third.fit", -32, 2, 1, 1, 1, 0.0, [](int, int, int) { return 1.0f / 3.0f; });
  EXPECT_EQ(RunCli({"dump", path}).out, "0.333333343\n");
}

TEST(Cli, CopyKeepsTypeScalingAndCards) {
  std::string in = MakeFile("copy-in.fit", 16, 2, 5, 4, 1, 32768.0, [](int, int r, int c) { return r * 5.0f + c; });
  // A card the program never writes itself must survive the copy.
  {
    std::FILE* stream = std::fopen(in.c_str(), "r+b");
    std::fseek(stream, 7 * 80, SEEK_SET);  // where END stands; END moves one card on
    std::string cards = "HISTORY copied by a test";
    cards.resize(80, ' ');
    cards += "END";
    std::fwrite(cards.data(), 1, cards.size(), stream);
    std::fclose(stream);
  }
  std::string out = (Scratch() / "copy-out.fit").string();
  Result result = RunCli({"copy", in, out});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadAll(out), ReadAll(in));
}

TEST(Cli, FailuresGiveMessagesAndStatuses) {
  std::string good = MakeFile("good.fit", 8, 2, 2, 2, 1, 0.0, [](int, int, int) { return 1.0f; });
  std::string noEnd = (Scratch() / "no-end.fit").string();
  std::ofstream(noEnd, std::ios::binary) << std::string(2880, ' ');
  // A file name that looks like a format must come out as it is.
  std::string formatLike = (Scratch() / "%s%n%d.fit").string();
  std::ofstream(formatLike) << "not FITS";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  } cases[] = {
      {{"dump", noEnd}, 2, Message302("no-end.fit")},
      {{"info", formatLike}, 2, Message302("%s%n%d.fit")},
      {{"copy", (Scratch() / "missing.fit").string(), (Scratch() / "x.fit").string()}, 2, Message302("missing.fit")},
      {{"copy", good, (Scratch() / "no-such-folder" / "x.fit").string()},
       3,
       "Quillet can't open the file \"x.fit\"!  It may be missing or in use by another program.\n"},
      {{"copy", good, "/dev/full"}, 3, "Quillet can't write the file \"full\"!  The disk may be full.\n"},
  };
  for (const Case& c : cases) {
    Result result = RunCli(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments[0] << " " << c.arguments[1];
    EXPECT_EQ(result.err, c.err);
  }
}

TEST(Cli, BadArgumentsGiveUsage) {
  const std::vector<std::string> cases[] = {{}, {"frobnicate"}, {"info"}, {"dump"}, {"dump", "a", "b"}, {"copy", "a"}};
  for (const auto& arguments : cases) {
    Result result = RunCli(arguments);
    EXPECT_EQ(result.status, 1) << (arguments.empty() ? "" : arguments[0]);
    EXPECT_NE(result.err.find("usage: quillet-cli"), std::string::npos);
    EXPECT_EQ(result.out, "");
  }
  Result help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* line : {"quillet-cli info FILE...", "quillet-cli dump FILE", "quillet-cli copy IN OUT"})
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace quillet
