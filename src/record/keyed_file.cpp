#include "record/keyed_file.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "record/operation_codes.h"
#include "record/record_manager_call.h"
#include "record/scratch_buffers.h"

namespace moldar::record {
namespace {

constexpr int16_t kStatusFileNotOpen = RM_STATUS_FILE_NOT_OPEN;
constexpr int16_t kStatusInvalidFileName = RM_STATUS_INVALID_FILE_NAME;
constexpr int16_t kStatusNotAFile = RM_STATUS_NOT_A_RECORD_FILE;

}  // namespace

bool FileNameSendable(std::string_view name) {
  return name.size() <= kMaxFileNameLength && name.find('\0') == std::string_view::npos;
}

NameKeyBuffer MakeNameKey(std::string_view name) {
  NameKeyBuffer key;
  const size_t n = std::min(name.size(), key.bytes.size());
  std::memcpy(key.bytes.data(), name.data(), n);
  return key;
}

void WipeBytes(void* data, size_t size) { sodium_memzero(data, size); }

KeyedFile::KeyedFile() { Reset(); }

KeyedFile::KeyedFile(std::string_view name, ErrorPolicy* policy, uint8_t* dataBuffer, uint16_t dataBufferSize) {
  Init(name, policy, dataBuffer, dataBufferSize);
}

KeyedFile::~KeyedFile() {
  CloseQuietly();
  Done();
}

void KeyedFile::CloseQuietly() {
  if (!open_) return;
  ScratchBuffers s;
  CallRecordManager(kOpClose, positionBlock_.data(), s.data.data(), &s.dataLength, s.key.data(),
                    static_cast<uint8_t>(s.key.size()), 0);
  open_ = false;
}

void KeyedFile::Reset() {
  // Starting over on a file still open would lose its position block, and
  // with it the engine's handle: it is closed first.
  CloseQuietly();
  Done();
  name_.clear();
  collatingFileName_.clear();
  dataBuffer_ = nullptr;
  dataBufferSize_ = 0;
  ownsDataBuffer_ = false;
  dataLength_ = 0;
  recordLength_ = 0;
  longestKey_ = 0;
  segmentCount_ = 0;
  currentKeyNumber_ = 0;
  keyCount_ = 0;
  status_ = 0;
  open_ = false;
  policy_ = nullptr;
  keySegments_ = {};
  positionBlock_ = {};
  variableLength_ = false;
  keysFromStat_ = true;
  runningKeyLength_ = 0;
}

void KeyedFile::Init(std::string_view name, ErrorPolicy* policy, uint8_t* dataBuffer, uint16_t dataBufferSize) {
  Reset();
  name_.assign(name);
  policy_ = policy;
  if (dataBuffer == nullptr) {
    ownsDataBuffer_ = true;
  } else {
    dataBuffer_ = dataBuffer;
    dataBufferSize_ = dataBufferSize;
  }
  if (!FileNameSendable(name_)) status_ = kStatusInvalidFileName;
}

void KeyedFile::Done() {
  keyBuffer_.reset();
  longestKey_ = 0;
  ownedDataBuffer_.reset();
  dataBuffer_ = nullptr;
  dataBufferSize_ = 0;
}

void KeyedFile::Refuse(int16_t status, uint8_t reportOperation, std::string_view reportName) {
  status_ = status;
  if (policy_ != nullptr) policy_->ShouldRetry(status_, reportOperation, reportName);
}

bool KeyedFile::RefuseWithoutBuffers(uint8_t reportOperation) {
  if (dataBuffer_ != nullptr && keyBuffer_ != nullptr) return false;
  Refuse(kStatusFileNotOpen, reportOperation, name_);
  return true;
}

void KeyedFile::Open(int16_t openMode, std::string_view owner) {
  if (open_) return;
  if (!FileNameSendable(name_)) {
    Refuse(kStatusInvalidFileName, kOpOpen, name_);
    return;
  }
  NameKeyBuffer key = MakeNameKey(name_);
  FileSpecBuffer work{};
  const uint16_t ownerLength = static_cast<uint16_t>(std::min(owner.size(), kMaxOwnerLength));
  RetryLoop(kOpOpen, name_, [&] {
    if (ownerLength != 0) std::memcpy(work.data(), owner.data(), ownerLength);
    uint16_t length = ownerLength;
    return CallRecordManager(kOpOpen, positionBlock_.data(), work.data(), &length, key.bytes.data(),
                             static_cast<uint8_t>(key.bytes.size()), openMode);
  });
  WipeBytes(work.data(), work.size());
  open_ = status_ == 0;
  if (!open_) return;

  Stat(work);
  if (status_ != 0) return;

  const FileSpecHeader header = ReadFileSpecHeader(work);
  keyCount_ = static_cast<uint8_t>(header.numberOfKeys & 0xFF);
  variableLength_ = (header.fileFlags & kFileVariableLength) != 0;
  recordLength_ = header.recordLength;

  bool tableValid = header.numberOfKeys <= kMaxKeys;
  if (tableValid && keysFromStat_) {
    KeyTable table;
    tableValid = ReadKeyTable(work, dataLength_, header.numberOfKeys, &table);
    if (tableValid) {
      keySegments_ = table.segments;
      segmentCount_ = table.segmentCount;
      longestKey_ = table.longestKey;
    }
  } else if (tableValid) {
    tableValid = longestKey_ <= kMaxKeyLength;
  }
  if (!tableValid) {
    Close();
    Refuse(kStatusNotAFile, kOpOpen, name_);
    return;
  }
  if (!AllocateBuffers()) Refuse(kStatusOutOfMemory, kOpOpen, name_);
}

bool KeyedFile::AllocateBuffers() {
  if (ownsDataBuffer_) {
    uint16_t size = variableLength_ ? BufferSize : recordLength_;
    size = std::max<uint16_t>({size, recordLength_, 4});
    ownedDataBuffer_.reset(new (std::nothrow) uint8_t[size]);
    dataBuffer_ = ownedDataBuffer_.get();
    dataBufferSize_ = dataBuffer_ != nullptr ? size : 0;
    if (dataBuffer_ == nullptr) return false;
  }
  // At least one byte, so that a file without keys still has a key buffer.
  keyBuffer_.reset(new (std::nothrow) uint8_t[std::max<uint16_t>(longestKey_, 1)]);
  if (keyBuffer_ == nullptr) return false;
  if (dataBuffer_ != nullptr) std::memset(dataBuffer_, ' ', dataBufferSize_);
  std::memset(keyBuffer_.get(), ' ', std::max<uint16_t>(longestKey_, 1));
  return true;
}

void KeyedFile::AddKeySegment(uint16_t position, uint16_t length, uint16_t flags, uint8_t keyType, uint8_t nullValue) {
  keysFromStat_ = false;
  if (segmentCount_ >= kMaxKeySegments) return;
  runningKeyLength_ += length;
  keySegments_[segmentCount_++] = KeySegmentEntry{position, length, flags, keyType, nullValue};
  if ((flags & kKeySegmented) == 0) {
    ++keyCount_;
    const uint16_t total = static_cast<uint16_t>(std::min<uint32_t>(runningKeyLength_, 0xFFFF));
    longestKey_ = std::max(longestKey_, total);
    runningKeyLength_ = 0;
  }
}

void KeyedFile::SetCollatingSequenceFile(std::string_view name) {
  collatingFileName_.assign(name);
  if (!FileNameSendable(collatingFileName_)) status_ = kStatusInvalidFileName;
}

void KeyedFile::Create(uint16_t fileFlags, uint16_t recordLength, uint16_t pageSize, uint16_t preallocation,
                       int16_t createMode) {
  if (!FileNameSendable(name_) || !FileNameSendable(collatingFileName_)) {
    Refuse(kStatusInvalidFileName, kOpCreate, name_);
    return;
  }
  FileSpecBuffer fileSpec{};
  FileSpecHeader header;
  header.recordLength = recordLength;
  header.pageSize = pageSize;
  header.numberOfKeys = keyCount_;
  header.fileFlags = fileFlags;
  header.unusedPages = preallocation;
  WriteFileSpecHeader(header, fileSpec);
  for (size_t i = 0; i < segmentCount_; ++i) {
    const KeySegmentEntry& e = keySegments_[i];
    WriteKeySegmentSpec(KeySegmentSpec{e.position, e.length, e.flags, 0, e.type, e.nullValue}, i, fileSpec);
  }
  uint16_t length = static_cast<uint16_t>(kFileSpecHeaderSize + kKeySegmentSpecSize * segmentCount_);
  if (!collatingFileName_.empty()) {
    if (std::FILE* f = std::fopen(collatingFileName_.c_str(), "rb")) {
      const size_t n = std::fread(fileSpec.data() + length, 1, kCollatingSequenceSize, f);
      (void)n;  // a shorter file supplies what it has; the rest stays zero
      std::fclose(f);
      length = static_cast<uint16_t>(length + kCollatingSequenceSize);
      collatingFileName_.clear();
    }
  }
  NameKeyBuffer key = MakeNameKey(name_);
  RetryLoop(kOpCreate, name_, [&] {
    uint16_t sent = length;
    return CallRecordManager(kOpCreate, positionBlock_.data(), fileSpec.data(), &sent, key.bytes.data(),
                             static_cast<uint8_t>(key.bytes.size()), createMode);
  });
}

void KeyedFile::CreateFromSpec(const FileSpecBuffer& fileSpec, uint16_t length, int16_t createMode) {
  if (!FileNameSendable(name_)) {
    Refuse(kStatusInvalidFileName, kOpCreate, name_);
    return;
  }
  FileSpecBuffer sent_spec = fileSpec;
  NameKeyBuffer key = MakeNameKey(name_);
  RetryLoop(kOpCreate, name_, [&] {
    std::array<uint8_t, kPositionBlockSize> position{};
    sent_spec = fileSpec;
    uint16_t sent = length;
    return CallRecordManager(kOpCreate, position.data(), sent_spec.data(), &sent, key.bytes.data(),
                             static_cast<uint8_t>(key.bytes.size()), createMode);
  });
}

void KeyedFile::Close() {
  if (!open_) return;
  RetryLoop(kOpClose, name_, [&] {
    ScratchBuffers s;
    return CallRecordManager(kOpClose, positionBlock_.data(), s.data.data(), &s.dataLength, s.key.data(),
                             static_cast<uint8_t>(s.key.size()), 0);
  });
  open_ = status_ != 0;
}

void KeyedFile::Stat(FileSpecBuffer& buffer) {
  RetryLoop(kOpStat, name_, [&] {
    std::array<uint8_t, 128> key{};
    dataLength_ = static_cast<uint16_t>(kFileSpecSize);
    return CallRecordManager(kOpStat, positionBlock_.data(), buffer.data(), &dataLength_, key.data(),
                             static_cast<uint8_t>(key.size()), 0);
  });
}

void KeyedFile::CheckFile(bool full, FileCheck* check) {
  std::vector<uint8_t> buffer(60000);
  uint16_t returned = 0;
  RetryLoop(kOpCheckFile, name_, [&] {
    std::array<uint8_t, 128> key{};
    returned = static_cast<uint16_t>(buffer.size());
    return CallRecordManager(kOpCheckFile, positionBlock_.data(), buffer.data(), &returned, key.data(),
                             static_cast<uint8_t>(key.size()), full ? 1 : 0);
  });
  *check = FileCheck{};
  if (status_ != 0 || returned < RM_CHECK_TEXT) return;
  const uint8_t* p = buffer.data();
  check->commit_number = static_cast<uint64_t>(LoadU32(p + RM_CHECK_COMMIT_NUMBER)) |
                         static_cast<uint64_t>(LoadU32(p + RM_CHECK_COMMIT_NUMBER + 4)) << 32;
  check->records = LoadU32(p + RM_CHECK_RECORDS);
  check->pages = LoadU32(p + RM_CHECK_PAGES);
  check->problem_count = LoadU32(p + RM_CHECK_PROBLEMS);
  std::string line;
  for (size_t i = RM_CHECK_TEXT; i < returned; ++i) {
    if (p[i] == '\n') {
      check->problems.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(p[i]));
    }
  }
}

void KeyedFile::SetKeyNumber(int16_t k) {
  if (k <= keyCount_) currentKeyNumber_ = k;
}

void KeyedFile::SetDataLength(uint16_t n) { dataLength_ = std::min(n, dataBufferSize_); }

void KeyedFile::ClearDataBuffer() {
  if (dataBuffer_ != nullptr) std::memset(dataBuffer_, 0, dataBufferSize_);
  dataLength_ = 0;
}

void KeyedFile::ClearKeyBuffer() {
  if (keyBuffer_ != nullptr) std::memset(keyBuffer_.get(), 0, longestKey_);
}

void KeyedFile::AddErrorStatuses(const ErrorStatusSet& set) {
  if (policy_ != nullptr) policy_->AddErrorStatuses(set);
}

void KeyedFile::RemoveErrorStatuses(const ErrorStatusSet& set) {
  if (policy_ != nullptr) policy_->RemoveErrorStatuses(set);
}

}  // namespace moldar::record
