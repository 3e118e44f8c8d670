// A real small file system for tests of full disks and read-only media: a
// tmpfs of a given size mounted on a fresh directory (root, or a system
// that lets the test mount), unmounted when the object goes.
#pragma once

#include <string>

namespace moldar::test_support {

class SmallDisk {
 public:
  // Mounts `options` ("4m", or tmpfs options after the size:
  // "4m,nr_inodes=64") on the new directory `path`.
  SmallDisk(const std::string& path, const std::string& options);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  // Why it is not mounted, for the message of a skipped test.
  const std::string& WhyNot() const { return why_not_; }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Takes every free block with one file, and gives them back.
  void FillUp() const;
  void Free() const;
  // Mounts it again with these flags (MS_RDONLY: read-only media).
  int Remount(unsigned long flags) const;
  // Unmounts it now (the destructor does it otherwise).
  void Unmount();

 private:
  std::string path_;
  std::string options_;
  std::string why_not_;
  bool mounted_ = false;
};

// Skips the running test, saying why, unless `disk` is mounted.
#define MOLDAR_SKIP_UNLESS_MOUNTED(disk) \
  if (!(disk).Mounted()) GTEST_SKIP() << (disk).WhyNot()

}  // namespace moldar::test_support
