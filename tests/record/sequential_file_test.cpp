#include "record/sequential_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace moldar::record {
namespace {

using Entry = SequentialReader::Entry;

struct Read {
  std::vector<std::string> records;
  int end_marks = 0;
  Entry last = Entry::kRecord;
  bool stopped = false;  // by kBadLength or kReadError
  uint16_t dos_error = 0;
};

// Runs the reader the way Load does, collecting what it yields.
Read ReadAll(const std::string& bytes) {
  MemoryByteSource source(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  SequentialReader reader(source);
  std::vector<uint8_t> staging(kStagingBufferSize);
  Read out;
  while (reader.DosError() == 0 && !reader.AtEnd()) {
    uint32_t length = 0;
    out.last = reader.Next(staging, &length);
    if (out.last == Entry::kEndMark) {
      ++out.end_marks;
      continue;
    }
    if (out.last != Entry::kRecord) {
      out.stopped = true;
      break;
    }
    out.records.emplace_back(reinterpret_cast<const char*>(staging.data()), length);
  }
  out.dos_error = reader.DosError();
  return out;
}

TEST(SequentialReader, EntriesSeparatorsAndEndMarks) {
  const std::string two = std::string("2,") + '\0' + '\xFF' + "\r\n";
  struct Case {
    std::string name, bytes;
    std::vector<std::string> records;
    int end_marks;
  } cases[] = {
      {"empty file", "", {}, 0},
      {"only the end mark", "\x1A", {}, 1},
      {"binary record", two + "\x1A", {std::string("\0\xFF", 2)}, 1},
      {"space separator", "3 abc\r\n1 z\r\n\x1A", {"abc", "z"}, 1},
      {"bytes after the end mark",
       "1,a\r\n\x1A"
       "1,b\r\n\x1A",
       {"a", "b"},
       2},
      {"line end bytes not checked", "1,aXY2,bc??", {"a", "bc"}, 0},
      {"hex and signed lengths", "$A,0123456789\r\n+2,xy\r\n-0,\r\n", {"0123456789", "xy", ""}, 0},
      {"record holding separators", "5,1,2 \x1A\r\n", {"1,2 \x1A"}, 0},
      {"digits before an end mark dropped",
       "12\x1A"
       "1,q\r\n",
       {"q"},
       1},
  };
  for (const Case& c : cases) {
    const Read r = ReadAll(c.bytes);
    EXPECT_FALSE(r.stopped) << c.name;
    EXPECT_EQ(r.records, c.records) << c.name;
    EXPECT_EQ(r.end_marks, c.end_marks) << c.name;
    EXPECT_EQ(r.dos_error, 0) << c.name;
  }
}

TEST(SequentialReader, BadLengthFieldsStopWithoutReadingOn) {
  for (const std::string bytes : {",abc\r\n", "x,abc\r\n", "1a,abc", "+,", "$,", "-1,a\r\n", "123456,", "000001,a",
                                  "65521,", "$FFFF,", "99999,"}) {
    const Read r = ReadAll("1,k\r\n" + bytes);
    EXPECT_TRUE(r.stopped) << bytes;
    EXPECT_EQ(r.last, Entry::kBadLength) << bytes;
    EXPECT_EQ(r.records, std::vector<std::string>{"k"}) << bytes;
  }
  // The longest entry that fits the staging buffer is read.
  const std::string big(kStagingBufferSize, 'b');
  const Read r = ReadAll("65520," + big + "\r\n\x1A");
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0], big);
}

TEST(SequentialReader, TruncatedEntriesEndWithReadPastEnd) {
  struct Case {
    std::string bytes;
    std::vector<std::string> records;
  } cases[] = {
      {"3,abc", {"abc"}},  // record kept, then the missing line end ends the read
      {"3,abc\r", {"abc"}},
      {"3,ab", {}},          // the data itself is short: no record
      {"1,a\r\n12", {"a"}},  // the file ends inside a length field
  };
  for (const Case& c : cases) {
    const Read r = ReadAll(c.bytes);
    EXPECT_EQ(r.records, c.records) << c.bytes;
    EXPECT_EQ(r.dos_error, kDosReadPastEnd) << c.bytes;
  }
}

// A file of this process under the tests' temporary directory.
std::string TempPath(const std::string& stem) {
  const char* tmp = std::getenv("MOLDAR_TEST_TMP");
  const std::string dir = tmp ? tmp : "/tmp";
  mkdir(dir.c_str(), 0777);
  return dir + "/" + stem + std::to_string(getpid());
}

TEST(SequentialWriter, WritesThroughItsBufferAndKeepsTheFirstFailure) {
  const std::string path = TempPath("seq_writer_");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  {
    SequentialWriter w(fd);
    const std::string chunk(100000, 'x');
    EXPECT_EQ(w.Write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()), 0);
    EXPECT_EQ(w.Write(reinterpret_cast<const uint8_t*>("\x1A"), 1), 0);
    EXPECT_EQ(w.Close(), 0);
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 100001);
  ::unlink(path.c_str());

  const int full = ::open("/dev/full", O_WRONLY);
  if (full >= 0) {
    // The buffers are written behind the caller's back: the failure comes
    // back from a later write, at the latest once a third buffer is handed
    // over, and from every write after it.
    SequentialWriter w(full);
    const std::string chunk(70000, 'y');
    int writes = 0;
    while (writes < 100 && w.Write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()) == 0) ++writes;
    EXPECT_LT(writes, 3 * (1 << 20) / 70000 + 1);
    EXPECT_EQ(w.Write(reinterpret_cast<const uint8_t*>("z"), 1), kDosWriteFailed);
    EXPECT_EQ(w.WriteEntry(reinterpret_cast<const uint8_t*>("z"), 1), kDosWriteFailed);
    EXPECT_EQ(w.Close(), kDosWriteFailed);
  }
  {
    // A failure in the last, partly filled buffer still comes back from Close.
    const int small = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(small, 0);
    SequentialWriter w(small);
    EXPECT_EQ(w.Write(reinterpret_cast<const uint8_t*>("z"), 1), 0);
    EXPECT_EQ(w.Close(), kDosWriteFailed);
  }
}

TEST(SequentialWriter, EntriesAcrossTheBufferReadBackAsWritten) {
  const std::string path = TempPath("seq_entries_");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::vector<std::string> records;
  std::string expected;
  for (int i = 0; i < 8000; ++i) {
    // Lengths from 0 up, and now and then a long one.
    const size_t length = i % 97 == 50 ? 60000 : static_cast<size_t>(i * 7 % 1000);
    std::string r(length, static_cast<char>('a' + i % 26));
    if (!r.empty()) r[0] = static_cast<char>(i);  // any byte, CR and LF included
    records.push_back(r);
    expected += std::to_string(length) + "," + r + "\r\n";
  }
  expected += '\x1A';
  {
    SequentialWriter w(fd);
    for (const std::string& r : records) {
      ASSERT_EQ(w.WriteEntry(reinterpret_cast<const uint8_t*>(r.data()), static_cast<uint16_t>(r.size())), 0);
    }
    ASSERT_EQ(w.Write(reinterpret_cast<const uint8_t*>("\x1A"), 1), 0);
    ASSERT_EQ(w.Close(), 0);
  }
  std::string bytes;
  {
    std::vector<char> buffer(1 << 16);
    const int in = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;) bytes.append(buffer.data(), n);
    ::close(in);
  }
  ::unlink(path.c_str());
  ASSERT_GT(bytes.size(), 3u * 1024 * 1024);  // several buffers
  EXPECT_TRUE(bytes == expected);
  EXPECT_EQ(ReadAll(bytes).records, records);
}

// Several buffers through a pipe, whose writes the kernel cannot start
// writing back early nor sync, and into a file whose descriptor stands past
// what it holds already: every byte arrives, in order, and Close succeeds.
TEST(SequentialWriter, APipeAndAFileWrittenFromItsMiddleGetEveryByte) {
  std::string payload;
  for (int i = 0; payload.size() < 3u * 1024 * 1024 + 4321; ++i) payload += std::to_string(i) + ",";
  const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
  {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string received;
    std::thread reader([&] {
      std::vector<char> buffer(1 << 16);
      for (ssize_t n; (n = ::read(ends[0], buffer.data(), buffer.size())) > 0;) received.append(buffer.data(), n);
      ::close(ends[0]);
    });
    SequentialWriter w(ends[1]);
    EXPECT_EQ(w.Write(bytes, payload.size()), 0);
    EXPECT_EQ(w.Close(), 0);  // closes the writing end: the reader sees the end
    reader.join();
    EXPECT_TRUE(received == payload) << received.size() << " bytes of " << payload.size();
  }
  {
    const std::string path = TempPath("seq_middle_");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string head(5000, 'h');
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    {
      SequentialWriter w(fd);
      EXPECT_EQ(w.Write(bytes, payload.size()), 0);
      EXPECT_EQ(w.Close(), 0);
    }
    std::string back;
    const int in = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    std::vector<char> buffer(1 << 16);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;) back.append(buffer.data(), n);
    ::close(in);
    ::unlink(path.c_str());
    EXPECT_TRUE(back == head + payload) << back.size() << " bytes";
  }
}

}  // namespace
}  // namespace moldar::record
