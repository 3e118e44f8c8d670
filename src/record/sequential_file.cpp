#include "record/sequential_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace moldar::record {
namespace {

constexpr size_t kIoBufferSize = 64 * 1024;
// Save's buffers: big enough that handing one to the writing thread costs
// next to nothing against writing it.
constexpr size_t kWriteBufferSize = 1024 * 1024;

// Writes all of data; the DOS result.
uint16_t WriteAll(int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sys::DosErrorFromErrno(errno, sys::IoOp::kWrite);
    if (n == 0) return kDosWriteFailed;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

FileByteSource::~FileByteSource() {
  if (fd_ >= 0) ::close(fd_);
}

ssize_t FileByteSource::Read(uint8_t* buffer, size_t size, uint16_t* dos_error) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    *dos_error = sys::DosErrorFromErrno(errno, sys::IoOp::kRead);
    return -1;
  }
}

ssize_t MemoryByteSource::Read(uint8_t* buffer, size_t size, uint16_t*) {
  const size_t n = std::min(size, bytes_.size() - offset_);
  if (n != 0) std::memcpy(buffer, bytes_.data() + offset_, n);
  offset_ += n;
  return static_cast<ssize_t>(n);
}

SequentialReader::SequentialReader(ByteSource& source) : source_(source), buffer_(new uint8_t[kIoBufferSize]) {}

bool SequentialReader::Fill() {
  if (begin_ < end_) return true;
  if (ended_) return false;
  uint16_t error = 0;
  const ssize_t n = source_.Read(buffer_.get(), kIoBufferSize, &error);
  if (n <= 0) {
    ended_ = true;
    if (n < 0 && dos_error_ == 0) dos_error_ = error != 0 ? error : kDosReadPastEnd;
    return false;
  }
  begin_ = 0;
  end_ = static_cast<size_t>(n);
  return true;
}

bool SequentialReader::AtEnd() { return !Fill(); }

bool SequentialReader::ReadByte(uint8_t* byte) {
  if (!Fill()) {
    if (dos_error_ == 0) dos_error_ = kDosReadPastEnd;
    return false;
  }
  *byte = buffer_[begin_++];
  return true;
}

bool SequentialReader::ReadBytes(uint8_t* out, size_t count) {
  while (count != 0) {
    if (!Fill()) {
      if (dos_error_ == 0) dos_error_ = kDosReadPastEnd;
      return false;
    }
    const size_t n = std::min(count, end_ - begin_);
    if (out != nullptr) {
      std::memcpy(out, buffer_.get() + begin_, n);
      out += n;
    }
    begin_ += n;
    count -= n;
  }
  return true;
}

bool ParseLengthField(std::span<const uint8_t> field, int32_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  unsigned base = 10;
  if (i < field.size() && field[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == field.size()) return false;
  int64_t v = 0;
  for (; i < field.size(); ++i) {
    const uint8_t c = field[i];
    unsigned d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * base + d;
    if (v > INT32_MAX) return false;
  }
  *value = static_cast<int32_t>(negative ? -v : v);
  return true;
}

SequentialReader::Entry SequentialReader::Next(std::span<uint8_t> staging, uint32_t* length) {
  uint8_t field[kMaxLengthFieldCharacters];
  size_t count = 0;
  for (;;) {
    uint8_t c;
    if (!ReadByte(&c)) return Entry::kReadError;
    if (c == 0x1A) return Entry::kEndMark;
    if (c == ',' || c == ' ') break;
    if (count == kMaxLengthFieldCharacters) return Entry::kBadLength;
    field[count++] = c;
  }
  int32_t value = 0;
  if (!ParseLengthField(std::span<const uint8_t>(field, count), &value) || value < 0 ||
      static_cast<uint32_t>(value) > kStagingBufferSize || value > static_cast<int64_t>(staging.size()))
    return Entry::kBadLength;
  if (!ReadBytes(staging.data(), static_cast<size_t>(value))) return Entry::kReadError;
  *length = static_cast<uint32_t>(value);
  ReadBytes(nullptr, 2);  // the line end; when missing, DosError tells
  return Entry::kRecord;
}

SequentialWriter::SequentialWriter(int fd) : fd_(fd), buffer_(new uint8_t[kWriteBufferSize]) {
  // Where the writes begin, for the early writeback; a pipe has no place.
  const off_t at = fd < 0 ? -1 : ::lseek(fd, 0, SEEK_CUR);
  writeback_ = at >= 0;
  handed_out_ = at >= 0 ? static_cast<uint64_t>(at) : 0;
}

SequentialWriter::~SequentialWriter() { Close(); }

uint16_t SequentialWriter::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  written_.wait(lock, [this] { return writing_size_ == 0; });
  if (failure_ == 0) {
    if (!writing_) writing_.reset(new uint8_t[kWriteBufferSize]);
    std::swap(buffer_, writing_);
    writing_size_ = used_;
    if (!writer_.joinable()) {
      try {
        writer_ = std::thread([this] { WriterLoop(); });
      } catch (const std::system_error&) {
        // No thread to be had: this buffer, and every one after it, is
        // written here and now.
        failure_ = WriteAll(fd_, writing_.get(), writing_size_);
        writing_size_ = 0;
      }
    }
    work_.notify_one();
  }
  used_ = 0;
  return failure_;
}

void SequentialWriter::WriterLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return writing_size_ != 0 || stop_; });
    if (writing_size_ == 0) return;
    const size_t size = writing_size_;
    lock.unlock();
    const uint16_t result = WriteAll(fd_, writing_.get(), size);
    if (result == 0) StartWriteback(size);
    lock.lock();
    if (result != 0 && failure_ == 0) failure_ = result;
    writing_size_ = 0;
    written_.notify_one();
  }
}

void SequentialWriter::StartWriteback(size_t size) {
  // The sync at Close then finds most of the file on its way to the disk
  // already instead of starting it all at the end. Only a hint: a pipe or a
  // device refuses it, and Close's fsync still says what reached the disk.
  if (writeback_) {
    writeback_ =
        ::sync_file_range(fd_, static_cast<off_t>(handed_out_), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE) == 0;
  }
  handed_out_ += size;
}

uint16_t SequentialWriter::Write(const uint8_t* data, size_t size) {
  if (const uint16_t failure = failure_; failure != 0 || fd_ < 0) return failure != 0 ? failure : kDosWriteFailed;
  while (size != 0) {
    if (used_ == kWriteBufferSize && Flush() != 0) return failure_;
    const size_t n = std::min(size, kWriteBufferSize - used_);
    std::memcpy(buffer_.get() + used_, data, n);
    used_ += n;
    data += n;
    size -= n;
  }
  return 0;
}

uint16_t SequentialWriter::WriteEntry(const uint8_t* data, uint16_t size) {
  char field[8];
  char* end = std::to_chars(field, field + sizeof field - 1, size).ptr;
  *end++ = ',';
  const size_t field_size = static_cast<size_t>(end - field);
  const size_t whole = field_size + size + 2;
  if (failure_ != 0 || fd_ < 0 || whole > kWriteBufferSize - used_) {
    // Across the end of the buffer: piece by piece.
    uint16_t result = Write(reinterpret_cast<const uint8_t*>(field), field_size);
    if (result == 0) result = Write(data, size);
    static constexpr uint8_t kLineEnd[] = {0x0D, 0x0A};
    return result == 0 ? Write(kLineEnd, sizeof kLineEnd) : result;
  }
  uint8_t* out = buffer_.get() + used_;
  std::memcpy(out, field, field_size);
  std::memcpy(out + field_size, data, size);
  out[field_size + size] = 0x0D;
  out[field_size + size + 1] = 0x0A;
  used_ += whole;
  return 0;
}

uint16_t SequentialWriter::Close() {
  if (fd_ < 0) return failure_;
  if (writer_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;  // the thread still writes what it was given
      work_.notify_one();
    }
    writer_.join();
  }
  if (failure_ == 0 && used_ != 0) failure_ = WriteAll(fd_, buffer_.get(), used_);
  used_ = 0;
  // What was written counts once it is on disk. Devices and pipes take no
  // sync (EINVAL, EROFS): what they were handed is all there is.
  if (failure_ == 0 && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    failure_ = sys::DosErrorFromErrno(errno, sys::IoOp::kWrite);
  }
  if (::close(fd_) != 0 && failure_ == 0) failure_ = sys::DosErrorFromErrno(errno, sys::IoOp::kClose);
  fd_ = -1;
  return failure_;
}

}  // namespace moldar::record
