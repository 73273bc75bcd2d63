// A write that fails on a full disk leaves no partial file: quillet-cli's outputs
// and capture's frames go to a new file beside the target that takes its name
// only when complete.  The disk is a small tmpfs (the suite runs as root in CI).
#include <unistd.h>

#include "cli_test_support.h"

namespace quillet {
namespace {

const fs::path kDemoImage = fs::path(QUILLET_BINARY_DIR) / "DemoImage.fit";

class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, std::uintmax_t bytes) : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = std::system(("mount -t tmpfs -o size=" + std::to_string(bytes) + " quillet-test " +
                            Quoted(folder.string()))
                               .c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) std::system(("umount " + Quoted(folder_.string())).c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CliSafeWrite, CaptureAndProcessOnAFullDiskLeaveOnlyWholeFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root (the CI suite runs as root)";
  fs::create_directories(Scratch());
  fs::copy_file(kDemoImage, Scratch() / "DemoImage.fit", fs::copy_options::overwrite_existing);
  const std::string capture = Quoted(QUILLET_CLI) + " capture --camera demo --length 0.1 ";
  // One frame where there is room, to learn a frame's size.
  ASSERT_EQ(std::system(("cd " + Quoted(Scratch().string()) + " && " + capture + "one.fit </dev/null >/dev/null 2>&1").c_str()), 0);
  const std::uintmax_t frame = fs::file_size(Scratch() / "one.fit");

  const fs::path disk = Scratch() / "disk";
  SmallDisk small(disk, frame * 3 / 2 / 4096 * 4096);
  if (!small.mounted()) GTEST_SKIP() << "this machine lets no tmpfs be mounted";
  const int status = std::system(("cd " + Quoted(Scratch().string()) + " && " + capture +
                                  "--count 4 disk/c_%d.fit </dev/null >/dev/null 2>&1")
                                     .c_str());
  EXPECT_NE(WEXITSTATUS(status), 0) << "the second frame can't fit";
  EXPECT_EQ(Names(disk), std::vector<std::string>{"c_1.fit"});
  EXPECT_EQ(fs::file_size(disk / "c_1.fit"), frame);

  // A processed file too big for what is left.
  Result result = RunCli({"process", (Scratch() / "one.fit").string(), (disk / "p.fit").string(), "--add", "1"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(Names(disk), std::vector<std::string>{"c_1.fit"});
}

}  // namespace
}  // namespace quillet
