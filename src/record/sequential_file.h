// The sequential file of Save and Load: one entry per record, the length
// in decimal, a comma (Load also takes a space), the record's bytes,
// carriage return and line feed; after the last entry one byte 1Ah.
//
// Reading and writing report the classic DOS I/O result codes (2 file not
// found, 3 path not found, 5 access denied, 100 read past end, 101 write
// failed, ...), 0 when all went well.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "platform/sys/dos_error.h"

namespace moldar::record {

inline constexpr uint16_t kDosReadPastEnd = sys::kDosReadPastEnd;
inline constexpr uint16_t kDosWriteFailed = sys::kDosWriteFailed;

// The size of Load's staging buffer: the longest entry it reads.
inline constexpr uint32_t kStagingBufferSize = 65520;
// A length field has at most this many characters.
inline constexpr size_t kMaxLengthFieldCharacters = 5;

// Where SequentialReader takes its bytes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `buffer`: the count, 0 at the end, or -1 on
  // failure with *dosError set.
  virtual ssize_t Read(uint8_t* buffer, size_t size, uint16_t* dos_error) = 0;
};

// A file read through its descriptor; closes it when destroyed.
class FileByteSource : public ByteSource {
 public:
  explicit FileByteSource(int fd) : fd_(fd) {}
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;
  ssize_t Read(uint8_t* buffer, size_t size, uint16_t* dos_error) override;

 private:
  int fd_;
};

// Bytes held in memory.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  ssize_t Read(uint8_t* buffer, size_t size, uint16_t* dos_error) override;

 private:
  std::span<const uint8_t> bytes_;
  size_t offset_ = 0;
};

class SequentialReader {
 public:
  enum class Entry {
    kRecord,     // a record: its length and bytes; the line end may be missing (DosError set)
    kEndMark,    // a 1Ah where a length should start
    kBadLength,  // the length field is no number, negative, longer than 5
                 // characters or longer than the staging buffer
    kReadError,  // the file ended or failed inside an entry; DosError set
  };

  explicit SequentialReader(ByteSource& source);

  // True at the physical end of the file (or once a read has failed).
  bool AtEnd();
  // Reads the next entry; a record's bytes go to `staging`, which must hold
  // kStagingBufferSize bytes, and its length to *length.
  Entry Next(std::span<uint8_t> staging, uint32_t* length);
  // The first DOS error met, 0 if none.
  uint16_t DosError() const { return dos_error_; }

 private:
  bool Fill();
  // One byte; false when the file ended (DosError becomes 100) or failed.
  bool ReadByte(uint8_t* byte);
  bool ReadBytes(uint8_t* out, size_t count);

  ByteSource& source_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
  uint16_t dos_error_ = 0;
};

// Converts a length field: an optional "+" or "-", then decimal digits, or
// "$" and hexadecimal digits. False for anything else, an empty field
// included.
bool ParseLengthField(std::span<const uint8_t> field, int32_t* value);

// Buffered writing to a file descriptor; the first failure is kept as a
// DOS code and later writes do nothing. A full buffer is written by a
// thread of the writer's own while the caller fills the other one, so a
// failure may be reported one buffer after the write that met it, and at
// the latest by Close.
class SequentialWriter {
 public:
  explicit SequentialWriter(int fd);
  ~SequentialWriter();  // flushes and closes
  SequentialWriter(const SequentialWriter&) = delete;
  SequentialWriter& operator=(const SequentialWriter&) = delete;

  // Returns the DOS result of this write: 0, or the failure.
  uint16_t Write(const uint8_t* data, size_t size);
  // One entry of a sequential file: the length in decimal, a comma, the
  // bytes, CR LF. Returns the DOS result.
  uint16_t WriteEntry(const uint8_t* data, uint16_t size);
  // Writes out what is buffered, syncs it to disk and closes the file;
  // returns the DOS result of doing so.
  uint16_t Close();

 private:
  // Hands the filled buffer to the writing thread (starting it the first
  // time), once that has finished the previous one, and goes on in the
  // other buffer; returns the first failure so far.
  uint16_t Flush();
  void WriterLoop();
  // Asks the kernel to start writing the `size` bytes the thread has just
  // handed to it (the writing thread only).
  void StartWriteback(size_t size);

  int fd_;
  std::unique_ptr<uint8_t[]> buffer_;  // being filled
  size_t used_ = 0;
  std::atomic<uint16_t> failure_{0};
  std::mutex mutex_;
  std::condition_variable work_;        // to the thread: a buffer, or stop
  std::condition_variable written_;     // from the thread: its buffer is out
  std::unique_ptr<uint8_t[]> writing_;  // the thread's buffer
  uint64_t handed_out_ = 0;             // the file offset the thread's writes have reached (the thread only)
  bool writeback_ = false;              // early writeback asked for; false for a pipe or once refused
  size_t writing_size_ = 0;             // under mutex_; 0 while the thread is idle
  bool stop_ = false;                   // under mutex_
  std::thread writer_;
};

}  // namespace moldar::record
