// quillet-cli capture against a real INDI server with the CCD and filter wheel
// simulators, started on a free loopback port by the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli_test_support.h"
#include "indi_test_server.h"

namespace quillet {
namespace {

std::string HeaderLines(const std::vector<std::string>& paths) {
  std::string command = "/usr/bin/python3 " QUILLET_SOURCE_DIR "/tests/cli/indi_header_oracle.py";
  for (const std::string& path : paths) command += " " + Quoted(path);
  FILE* oracle = popen(command.c_str(), "r");
  if (!oracle) return {};
  std::string lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, oracle)) lines += buffer;
  pclose(oracle);
  return lines;
}

TEST(CliCaptureIndi, WritesTheFilesWithTheirMetadataFromTheSimulator) {
  IndiTestServer server;
  ASSERT_TRUE(server.Start()) << server.Error();
  fs::remove_all(Scratch());
  const std::string pattern = (Scratch() / "indi_%d.fit").string();
  const Result result = RunCli({"capture", "--camera", "indi", "--indi", "127.0.0.1:" + std::to_string(server.Port()),
                                "--device", kSimulatedCcd, "--wheel", kSimulatedWheel, "--filter", "3", "--mode", "2",
                                "--length", "1", "--count", "2", pattern});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("2 of 2: light frame, 1.00 s, saved"), std::string::npos) << result.out;
  const std::string first = (Scratch() / "indi_1.fit").string();
  const std::string second = (Scratch() / "indi_2.fit").string();
  EXPECT_EQ(HeaderLines({first, second}),
            "640 512 1.0 Light_Frame INDI_Camera Blue 2 True\n"
            "640 512 1.0 Light_Frame INDI_Camera Blue 2 True\n");
}

TEST(CliCaptureIndi, WithoutAServerItCantOpenTheCamera) {
  fs::remove_all(Scratch());
  const Result result = RunCli({"capture", "--camera", "indi", "--indi", "127.0.0.1:" + std::to_string(FreeLoopbackPort()),
                                "--device", kSimulatedCcd, (Scratch() / "none.fit").string()});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("Can't open camera connection!"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(Scratch() / "none.fit"));
}

}  // namespace
}  // namespace quillet
