/*
 * Gives the mean time of a small overwrite followed by fdatasync, on a scratch file that is filled
 * and fsynced before the clock starts. Once opened, the file is closed and removed on success and
 * failure alike.
 */
#include "sync_baseline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace moldar::bench {

double TimeSyncedWrite(const std::string& dir, size_t count, std::string* why, size_t block_bytes) {
  const size_t block_size = block_bytes;
  constexpr size_t kSpan = 4u << 20;  // written and synced before timing: no allocation inside
  const std::string path = dir + "/sync-baseline.bin";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *why = path + ": " + std::strerror(errno);
    return -1;
  }
  std::vector<char> block(kSpan, 1);
  bool ok = ::pwrite(fd, block.data(), kSpan, 0) == static_cast<ssize_t>(kSpan) && ::fsync(fd) == 0;
  double micros = -1;
  if (ok) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count && ok; ++i) {
      // With 4096-byte blocks, write 1022 goes to offset 4186112 and write 1023 starts again at 0,
      // so no write extends the file.
      const off_t offset = static_cast<off_t>((i * block_size) % (kSpan - block_size));
      // The first write or sync that fails ends the loop, and micros then stays at -1.
      ok = ::pwrite(fd, block.data(), block_size, offset) == static_cast<ssize_t>(block_size) && ::fdatasync(fd) == 0;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (ok) micros = std::chrono::duration<double, std::micro>(elapsed).count() / static_cast<double>(count);
  }
  if (!ok) *why = path + ": " + std::strerror(errno);
  ::close(fd);
  ::unlink(path.c_str());
  return micros;
}

}  // namespace moldar::bench
