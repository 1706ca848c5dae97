// A real full disk: a 64 KiB memory file system. Every writer given a picture that does not fit
// reports a write error, leaves the disk as empty as it found it (no temporary either) and an
// old file untouched; a picture that fits is still saved afterwards.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fault_support.h"

namespace faults {
namespace {

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    if (mount("tmpfs", folder.Root().c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    }
    mounted = true;
  }
  void TearDown() override {
    if (mounted) umount(folder.Root().c_str());
  }

  TempDir folder;
  bool mounted = false;
};

TEST_F(FullDisk, EveryWriterFailsCleanlyAndTheDiskStaysUsable) {
  const Bytes old(1000, 0x5A);
  for (const Writer& w : AllWriters()) {
    const std::string target = folder.Path(std::string("out") + w.Format->Extension);
    const std::string name = std::string("out") + w.Format->Extension;
    for (bool withOld : {false, true}) {
      if (withOld) WriteFileBytes(target, old);
      UseNoisePicture(400, 200);  // 80,000 pixels: no file of them fits in 64 KiB
      ImageDescriptor big = PictureDescriptor(w.Bits);
      EXPECT_EQ(w.Format->Save(big, target.c_str()), IMG_ERR_WRITE) << w.Name();
      EXPECT_EQ(OpenFileCount(), 0);
      if (withOld) {
        EXPECT_EQ(folder.Files(), std::vector<std::string>{name}) << w.Name();
        EXPECT_EQ(ReadFileBytes(target), old) << w.Name();
      } else {
        EXPECT_TRUE(folder.Files().empty()) << w.Name();
      }
    }
    UseNoisePicture(40, 30);
    ImageDescriptor small = PictureDescriptor(w.Bits);
    EXPECT_EQ(w.Format->Save(small, target.c_str()), IMG_OK) << w.Name();
    EXPECT_EQ(folder.Files(), std::vector<std::string>{name}) << w.Name();
    std::filesystem::remove(target);
  }
}

}  // namespace
}  // namespace faults
