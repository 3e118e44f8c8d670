// The page cipher on its own: pages come back as they were, a changed
// byte anywhere changes the whole page body, the tweak (page number,
// write number, type) changes every byte, and pages without record data
// stay as they are.
#include "engine/wide_page_cipher.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/page_format.h"

namespace moldar::engine {
namespace {

DataKey KeyFrom(uint32_t seed) {
  DataKey k;
  std::mt19937 rng(seed);
  for (size_t i = 0; i < k.size(); ++i) k.data()[i] = static_cast<uint8_t>(rng());
  return k;
}

std::vector<uint8_t> PlainPage(uint32_t page, size_t size, uint8_t type, uint64_t write, uint32_t seed) {
  std::vector<uint8_t> p(size, 0);
  std::mt19937 rng(seed);
  for (size_t i = kPageHeaderSize; i < size; ++i) p[i] = static_cast<uint8_t>(rng() % 4);  // low entropy
  p[kPageTypeOffset] = type;
  Store64(p.data() + kPageWriteNumber, write);
  SealPage(p.data(), size, page);
  return p;
}

// Bytes of the body that differ.
size_t BodyDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = 0;
  for (size_t i = kPageHeaderSize; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(WidePageCipher, RoundTripsEveryPageSize) {
  WidePageCipher c(KeyFrom(1));
  for (size_t size = 512; size <= 4096; size += 512) {
    for (uint8_t type : {kPageData, kPageVariable, kPageLeaf, kPageInterior}) {
      const std::vector<uint8_t> plain = PlainPage(7, size, type, 42, static_cast<uint32_t>(size + type));
      std::vector<uint8_t> out(size);
      c.Encrypt(7, plain.data(), out.data(), size);
      EXPECT_TRUE(PageIntact(out.data(), size, 7));
      EXPECT_NE(out[kPageFlags] & kPageFlagEncrypted, 0);
      EXPECT_GT(BodyDiff(plain, out), (size - kPageHeaderSize) * 9 / 10);
      c.Decrypt(7, out.data(), size);
      EXPECT_EQ(BodyDiff(plain, out), 0u) << size << " type " << int{type};
    }
  }
}

TEST(WidePageCipher, EveryByteDependsOnTheWholePage) {
  WidePageCipher c(KeyFrom(2));
  const size_t size = 1024;
  const std::vector<uint8_t> plain = PlainPage(3, size, kPageData, 9, 3);
  std::vector<uint8_t> base(size), out(size);
  c.Encrypt(3, plain.data(), base.data(), size);
  for (size_t at : {size_t{24}, size_t{55}, size_t{56}, size_t{600}, size - 1}) {
    std::vector<uint8_t> changed = plain;
    changed[at] ^= 1;
    c.Encrypt(3, changed.data(), out.data(), size);
    EXPECT_GT(BodyDiff(base, out), (size - kPageHeaderSize) * 9 / 10) << "plain byte " << at;
    // And backwards: a changed byte of the enciphered page garbles the
    // whole plain body.
    std::vector<uint8_t> tampered = base;
    tampered[at] ^= 1;
    c.Decrypt(3, tampered.data(), size);
    EXPECT_GT(BodyDiff(plain, tampered), (size - kPageHeaderSize) * 9 / 10) << "cipher byte " << at;
  }
}

TEST(WidePageCipher, TweakAndKeyChangeEverything) {
  WidePageCipher c(KeyFrom(4)), other(KeyFrom(5));
  const size_t size = 2048;
  const std::vector<uint8_t> plain = PlainPage(10, size, kPageLeaf, 100, 6);
  std::vector<uint8_t> base(size), out(size);
  c.Encrypt(10, plain.data(), base.data(), size);
  std::vector<uint8_t> later = PlainPage(10, size, kPageLeaf, 101, 6);  // same body, next write
  c.Encrypt(10, later.data(), out.data(), size);
  EXPECT_GT(BodyDiff(base, out), (size - kPageHeaderSize) * 9 / 10);
  std::vector<uint8_t> moved = PlainPage(11, size, kPageLeaf, 100, 6);  // same body, another page
  c.Encrypt(11, moved.data(), out.data(), size);
  EXPECT_GT(BodyDiff(base, out), (size - kPageHeaderSize) * 9 / 10);
  other.Encrypt(10, plain.data(), out.data(), size);
  EXPECT_GT(BodyDiff(base, out), (size - kPageHeaderSize) * 9 / 10);
  // The same page, write number and body give the same image: a repeated
  // write number tells no more than that.
  c.Encrypt(10, plain.data(), out.data(), size);
  EXPECT_EQ(out, base);
}

TEST(WidePageCipher, PagesWithoutRecordDataStayPlain) {
  WidePageCipher c(KeyFrom(7));
  const size_t size = 512;
  for (uint8_t type : {kPageHeader, kPageDefinition, kPageFree}) {
    const std::vector<uint8_t> plain = PlainPage(1, size, type, 5, 8);
    std::vector<uint8_t> out(size);
    c.Encrypt(1, plain.data(), out.data(), size);
    EXPECT_EQ(out, plain) << int{type};
  }
  c.SetEncryptWrites(false);  // a file being decrypted
  const std::vector<uint8_t> plain = PlainPage(4, size, kPageData, 5, 9);
  std::vector<uint8_t> out(size);
  c.Encrypt(4, plain.data(), out.data(), size);
  EXPECT_EQ(out, plain);
}

}  // namespace
}  // namespace moldar::engine
