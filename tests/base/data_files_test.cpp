// Where the program's data files are found: the working folder first, then
// beside the program, then in the installed data folder relative to it.
#include "base/data_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quillet {
namespace {

namespace fs = std::filesystem;

// An installed tree, prefix/bin/quillet with prefix/share/quillet beside it, and
// an empty working folder elsewhere; each test puts the file where it needs it.
class DataFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    char folder[] = "/tmp/quillet-data-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
    fs::create_directories(root_ / "prefix/bin");
    fs::create_directories(root_ / "prefix/share/quillet");
    fs::create_directories(root_ / "work");
    fs::current_path(root_ / "work");
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  static void Put(const fs::path& file) { std::ofstream(file) << "SIMPLE"; }
  std::string Program() const { return (root_ / "prefix/bin/quillet").string(); }
  std::string Found(const char* program) const {
    char path[4096] = "unchanged";
    return FindDataFileFrom("Demo.fit", program, path, sizeof path) ? path : "";
  }

  fs::path previous_;
  fs::path root_;
};

TEST_F(DataFilesTest, InstalledDataFolderIsTheLastPlaceLookedIn) {
  EXPECT_EQ(Found(Program().c_str()), "");
  Put(root_ / "prefix/share/quillet/Demo.fit");
  EXPECT_EQ(Found(Program().c_str()), (root_ / "prefix/share/quillet/Demo.fit").string());
  Put(root_ / "prefix/bin/Demo.fit");
  EXPECT_EQ(Found(Program().c_str()), (root_ / "prefix/bin/Demo.fit").string());
  Put(root_ / "work/Demo.fit");
  EXPECT_EQ(Found(Program().c_str()), "Demo.fit") << "the working folder's copy wins";
}

TEST_F(DataFilesTest, WithoutAProgramPathOnlyTheWorkingFolderCounts) {
  Put(root_ / "prefix/share/quillet/Demo.fit");
  EXPECT_EQ(Found(nullptr), "");
  EXPECT_EQ(Found(""), "");
  Put(root_ / "work/Demo.fit");
  EXPECT_EQ(Found(nullptr), "Demo.fit");
}

TEST_F(DataFilesTest, AFolderOfTheNameIsNotTheFile) {
  fs::create_directories(root_ / "work/Demo.fit");
  fs::create_directories(root_ / "prefix/bin/Demo.fit");
  Put(root_ / "prefix/share/quillet/Demo.fit");
  EXPECT_EQ(Found(Program().c_str()), (root_ / "prefix/share/quillet/Demo.fit").string());
}

TEST_F(DataFilesTest, APathThatDoesNotFitIsNotFoundAndLeavesTheBufferEmpty) {
  Put(root_ / "prefix/share/quillet/Demo.fit");
  const std::string program = Program();
  const std::size_t needed = (root_ / "prefix/share/quillet/Demo.fit").string().size() + 1;
  char path[4096] = "unchanged";
  EXPECT_FALSE(FindDataFileFrom("Demo.fit", program.c_str(), path, needed - 1));
  EXPECT_STREQ(path, "");
  EXPECT_TRUE(FindDataFileFrom("Demo.fit", program.c_str(), path, needed));
}

// The running program is found through the system: a file put beside this test
// program is found from a working folder that lacks it.
TEST_F(DataFilesTest, TheRunningProgramsFolderIsFoundFromAnyWorkingFolder) {
  const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() /
                          ("data_files_test_" + std::to_string(getpid()) + ".probe");
  const std::string name = beside.filename().string();
  char path[4096];
  EXPECT_FALSE(FindDataFile(name.c_str(), path, sizeof path));
  Put(beside);
  const bool found = FindDataFile(name.c_str(), path, sizeof path);
  fs::remove(beside);
  ASSERT_TRUE(found);
  EXPECT_EQ(fs::path(path), beside);
}

}  // namespace
}  // namespace quillet
