// Opens, stats, steps and walks through mutated record files. The input
// edits a valid file built at start: bytes are changed at chosen offsets
// and, when the first byte asks for it, the changed pages are sealed again
// with good checksums, so that the structure checks themselves are tried
// and not only the checksums; the custom mutator below aims its edits at
// the pages' structure fields and asks for that sealing. Every call must
// answer a status.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/integrity.h"
#include "engine/page_format.h"
#include "record_manager.h"

namespace {

using moldar::engine::kPageChecksum;

std::string g_dir;
std::vector<uint8_t> g_base;
uint16_t g_page_size = 512;

int16_t Call(int16_t op, uint8_t* block, void* data, uint16_t* len, void* key, uint8_t key_len, int16_t key_no) {
  return RecordManagerCall(op, block, data, len, key, key_len, key_no);
}

std::vector<uint8_t> Name(const std::string& path) {
  std::vector<uint8_t> n(path.begin(), path.end());
  n.push_back(0);
  return n;
}

void BuildBase() {
  moldar::engine::EngineSettings settings;
  settings.cache_bytes = 1 << 20;
  settings.journal_prefill = 0;
  moldar::engine::Engine::Get().SetSettings(settings);
  char templ[] = "/tmp/moldar-engine-fuzz-XXXXXX";
  g_dir = mkdtemp(templ);
  const std::string path = g_dir + "/base.dat";
  // Variable-length records, blank truncation; three keys of several types.
  uint8_t file_spec[16 + 4 * 16] = {};
  auto put16 = [](uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  };
  put16(file_spec, 20);
  put16(file_spec + 2, g_page_size);
  put16(file_spec + 4, 3);
  put16(file_spec + 10, RM_FILE_VARIABLE_LENGTH | RM_FILE_BLANK_TRUNCATION);
  uint8_t* s = file_spec + 16;
  put16(s, 1), put16(s + 2, 4), put16(s + 4, RM_KEY_EXTENDED_TYPE), s[10] = RM_TYPE_INTEGER;
  s += 16;
  put16(s, 5), put16(s + 2, 6),
      put16(s + 4, RM_KEY_EXTENDED_TYPE | RM_KEY_DUPLICATES | RM_KEY_SEGMENTED | RM_KEY_MODIFIABLE);
  s[10] = RM_TYPE_STRING;
  s += 16;
  put16(s, 11), put16(s + 2, 2),
      put16(s + 4, RM_KEY_EXTENDED_TYPE | RM_KEY_DUPLICATES | RM_KEY_DESCENDING | RM_KEY_MODIFIABLE);
  s[10] = RM_TYPE_UNSIGNED_BINARY;
  s += 16;
  put16(s, 13), put16(s + 2, 4), put16(s + 4, RM_KEY_EXTENDED_TYPE | RM_KEY_DUPLICATES | RM_KEY_NULL);
  s[10] = RM_TYPE_ZSTRING;
  uint8_t block[128] = {};
  std::vector<uint8_t> name = Name(path);
  uint16_t len = sizeof file_spec;
  Call(RM_OP_CREATE, block, file_spec, &len, name.data(), static_cast<uint8_t>(name.size()), RM_CREATE_REPLACE);
  len = 0;
  Call(RM_OP_OPEN, block, nullptr, &len, name.data(), static_cast<uint8_t>(name.size()), RM_MODE_ACCELERATED);
  uint8_t key[64];
  for (int32_t i = 0; i < 300; ++i) {
    uint8_t rec[200];
    std::memset(rec, ' ', sizeof rec);
    std::memcpy(rec, &i, 4);
    std::memcpy(rec + 4, i % 3 ? "abcdef" : "zzzzzz", 6);
    uint16_t n = static_cast<uint16_t>(i % 7);
    std::memcpy(rec + 10, &n, 2);
    if (i % 4)
      std::memcpy(rec + 12, "xy\0\0", 4);
    else
      std::memset(rec + 12, 0, 4);
    len = static_cast<uint16_t>(20 + (i * 37) % 180);
    Call(RM_OP_INSERT, block, rec, &len, key, sizeof key, 0);
    if (i % 5 == 4) {
      len = sizeof rec;
      std::memcpy(key, &i, 4);
      if (Call(RM_OP_GET_EQUAL, block, rec, &len, key, sizeof key, 0) == 0) {
        len = 0;
        Call(RM_OP_DELETE, block, rec, &len, key, sizeof key, 0);
      }
    }
  }
  len = 0;
  Call(RM_OP_CLOSE, block, nullptr, &len, nullptr, 0, 0);
  std::ifstream in(path, std::ios::binary);
  g_base.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Exercise(const std::string& path) {
  uint8_t block[128] = {};
  std::vector<uint8_t> name = Name(path);
  uint16_t len = 0;
  if (Call(RM_OP_OPEN, block, nullptr, &len, name.data(), static_cast<uint8_t>(name.size()), 0) != 0) return;
  std::vector<uint8_t> data(65535);
  uint8_t key[255];
  len = 665;
  Call(RM_OP_STAT, block, data.data(), &len, key, sizeof key, 0);
  int steps = 0;
  len = 65535;
  for (int16_t s = Call(RM_OP_STEP_FIRST, block, data.data(), &len, key, sizeof key, 0);
       s != RM_STATUS_END_OF_FILE && s != RM_STATUS_INVALID_POSITIONING && steps < 2000; ++steps) {
    len = 65535;
    s = Call(RM_OP_STEP_NEXT, block, data.data(), &len, key, sizeof key, 0);
  }
  for (int16_t k = 0; k < 4; ++k) {
    steps = 0;
    len = 65535;
    for (int16_t s = Call(RM_OP_GET_LAST, block, data.data(), &len, key, sizeof key, k);
         s != RM_STATUS_END_OF_FILE && s != RM_STATUS_INVALID_POSITIONING && steps < 500; ++steps) {
      len = 65535;
      s = Call(RM_OP_GET_PREVIOUS, block, data.data(), &len, key, sizeof key, k);
    }
    std::memset(key, 'a', sizeof key);
    len = 65535;
    Call(RM_OP_GET_GREATER_OR_EQUAL, block, data.data(), &len, key, sizeof key, k);
  }
  // Writes into the damaged structures.
  uint8_t rec[60];
  std::memset(rec, 'q', sizeof rec);
  len = sizeof rec;
  Call(RM_OP_INSERT, block, rec, &len, key, sizeof key, 1);
  len = 65535;
  if (Call(RM_OP_GET_FIRST, block, data.data(), &len, key, sizeof key, 0) == 0) {
    len = 40;
    Call(RM_OP_UPDATE, block, data.data(), &len, key, sizeof key, 2);
    len = 0;
    Call(RM_OP_DELETE, block, data.data(), &len, key, sizeof key, 0);
  }
  len = 4;
  std::memcpy(data.data(), "\x40\x02\x00\x00", 4);
  Call(RM_OP_GET_DIRECT, block, data.data(), &len, key, sizeof key, 0);
  len = 0;
  Call(RM_OP_CLOSE, block, nullptr, &len, nullptr, 0, 0);
  moldar::engine::Engine::Get().AbandonAll();
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

// Mutates as libFuzzer does, and then, most of the time, adds edits aimed
// at the fields pages are built from (counts, offsets, lengths, links of
// the page header's structure part and of the first directory or entry
// slots) with values that lie at their bounds, and asks for the edited
// pages to be sealed again: so that fuzzing gets past the checksum to the
// structure checks behind it.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  if (g_base.empty()) BuildBase();
  size = LLVMFuzzerMutate(data, size, max_size);
  if (size == 0 && max_size > 0) data[size++] = 0;
  uint64_t r = seed * 0x9E3779B97F4A7C15ull + size;
  auto next = [&r] {
    r ^= r << 13;
    r ^= r >> 7;
    r ^= r << 17;
    return r;
  };
  if (next() % 8 == 0) return size;  // now and then a plain mutation only
  data[0] |= 1;                      // reseal
  const uint32_t pages = static_cast<uint32_t>(g_base.size() / g_page_size);
  const int edits = 1 + static_cast<int>(next() % 3);
  for (int i = 0; i < edits && size + 4 <= max_size; ++i) {
    const uint32_t page = static_cast<uint32_t>(next() % pages);
    const uint32_t field = 24 + static_cast<uint32_t>(next() % 48);  // structure fields and the first slots
    const uint32_t at = page * g_page_size + field;
    static constexpr uint8_t kBounds[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0xFE, 0xFF};
    uint8_t value = kBounds[next() % sizeof kBounds];
    if (next() % 4 == 0) value = static_cast<uint8_t>(pages - 1 - next() % 3);  // a page number near the end
    data[size++] = static_cast<uint8_t>(at);
    data[size++] = static_cast<uint8_t>(at >> 8);
    data[size++] = static_cast<uint8_t>(at >> 16);
    data[size++] = value;
  }
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (g_base.empty()) BuildBase();
  if (size < 1) return 0;
  std::vector<uint8_t> file = g_base;
  const bool reseal = input[0] & 1;
  const bool cut = input[0] & 2;
  std::vector<bool> touched(file.size() / g_page_size + 1, false);
  // Edits: 3-byte offset (modulo the size) and the new byte.
  for (size_t i = 1; i + 4 <= size; i += 4) {
    uint32_t at = (uint32_t{input[i]} | uint32_t{input[i + 1]} << 8 | uint32_t{input[i + 2]} << 16) % file.size();
    file[at] = input[i + 3];
    touched[at / g_page_size] = true;
  }
  if (reseal) {
    for (size_t p = 0; p < touched.size(); ++p) {
      if (touched[p] && (p + 1) * g_page_size <= file.size()) {
        moldar::engine::SealPage(file.data() + p * g_page_size, g_page_size, static_cast<uint32_t>(p));
      }
    }
  }
  if (cut && size > 4) file.resize(file.size() * input[size - 1] / 256);
  const std::string path = g_dir + "/case.dat";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  Exercise(path);
  moldar::engine::IntegrityReport report;
  moldar::engine::CheckFileIntegrity(moldar::engine::DefaultEnv(), path, &report);
  return 0;
}
