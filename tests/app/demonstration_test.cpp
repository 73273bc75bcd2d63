// The demonstration run, started as `quillet --demo DIR` is started: a run that
// fails half-way, leaving an exposure it could not save, still ends (status 1)
// instead of waiting for an answer to "Save changes?" that nobody is there to give.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app_test_support.h"

namespace quillet {
namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

TEST(DemonstrationTest, ARunThatFailsWithAnUnsavedExposureStillEnds) {
  const std::string folder = MakeTestFolder("demonstration");
  // A folder by the name of the first exposure's file: that save fails.
  std::filesystem::create_directory(folder + "/single.fit");
  const std::string output = folder + "/output.txt";
  // The time limit only keeps a run that never ends from holding up the suite.
  const std::string command = "cd " + Quoted(QUILLET_BINARY_DIR) + " && timeout 300 " +
                              Quoted(QUILLET_PROGRAM) + " --demo " + Quoted(folder) + " >" + Quoted(output) +
                              " 2>/dev/null";
  const int status = std::system(command.c_str());
  const std::string said = ReadWholeFile(output);
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), 1) << said;
  EXPECT_NE(said.find("FAILED: could not save single.fit"), std::string::npos) << said;
  EXPECT_NE(said.find("demonstration failed"), std::string::npos) << said;
}

}  // namespace
}  // namespace quillet
