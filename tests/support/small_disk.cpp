/*
 * Mounts a size-limited tmpfs so tests can meet real out-of-space and read-only errors. The
 * constructor does not throw when the mount fails but keeps the reason, so check Mounted before
 * using the disk.
 */
#include "support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace moldar::test_support {

SmallDisk::SmallDisk(const std::string& path, const std::string& options) : path_(path), options_("size=" + options) {
  std::error_code ec;
  std::filesystem::create_directories(path_, ec);
  if (ec) {
    why_not_ = "cannot make " + path_ + ": " + ec.message();
    return;
  }
  mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options_.c_str()) == 0;
  if (!mounted_) why_not_ = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + ")";
}

SmallDisk::~SmallDisk() { Unmount(); }

void SmallDisk::Unmount() {
  // The lazy detach succeeds even while files on the disk are still open.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  mounted_ = false;
}

void SmallDisk::FillUp() const {
  const int fd = ::open(File("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  std::vector<char> block(4096, 'f');
  // A short write continues the loop; it ends when write fails, as on a full disk.
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

void SmallDisk::Free() const { ::unlink(File("filler").c_str()); }

int SmallDisk::Remount(unsigned long flags) const {
  // Flags of 0 make the disk writable again.
  return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | flags, options_.c_str());
}

}  // namespace moldar::test_support
