#include "workload.h"

#include <algorithm>
#include <random>

namespace moldar::bench {

namespace {

// A bijection of 32-bit numbers, so distinct record numbers give distinct
// keys, spread over the whole signed range (negative ones included).
int32_t Scatter(uint32_t n) { return static_cast<int32_t>(n * 2654435761u); }

}  // namespace

Workload::Workload(const WorkloadConfig& c) : config(c) {
  std::mt19937_64 rng(c.seed);
  order_.resize(c.records);
  for (size_t i = 0; i < c.records; ++i) order_[i] = static_cast<uint32_t>(i);
  std::shuffle(order_.begin(), order_.end(), rng);
  groups.resize(c.records);
  for (unsigned& g : groups) g = static_cast<unsigned>(rng() % kKey1Groups);

  lookups.resize(c.records);
  for (int32_t& k : lookups) k = Scatter(static_cast<uint32_t>(rng() % c.records));

  std::vector<uint32_t> picks(c.records);
  for (size_t i = 0; i < c.records; ++i) picks[i] = static_cast<uint32_t>(i);
  std::shuffle(picks.begin(), picks.end(), rng);
  const size_t updates = std::min(c.updates, c.records);
  for (size_t i = 0; i < updates; ++i) {
    update_keys.push_back(Scatter(picks[i]));
    const unsigned step = static_cast<unsigned>(rng() % (kKey1Groups - 1)) + 1;
    update_groups.push_back((groups[picks[i]] + step) % kKey1Groups);
  }
  std::shuffle(picks.begin(), picks.end(), rng);
  const size_t deletes = std::min(c.deletes, c.records);
  for (size_t i = 0; i < deletes; ++i) delete_keys.push_back(Scatter(picks[i]));
  // Made here, outside every timed step: the insert step then times the
  // store, not the making of its records.
  records_.resize(c.records);
  for (size_t i = 0; i < c.records; ++i) FillRecord(Key0Of(i), groups[order_[i]], &records_[i]);
}

int32_t Workload::Key0Of(size_t i) const { return Scatter(i < order_.size() ? order_[i] : static_cast<uint32_t>(i)); }

void Workload::Key1Text(unsigned group, uint8_t out[kKey1Size]) {
  // "group-" and the group number in 14 digits, as "group-%014u" would
  // write it, without a format call inside the timed steps.
  static constexpr char kPrefix[] = "group-";
  std::memcpy(out, kPrefix, sizeof kPrefix - 1);
  for (size_t d = kKey1Size; d > sizeof kPrefix - 1; --d) {
    out[d - 1] = static_cast<uint8_t>('0' + group % 10);
    group /= 10;
  }
}

void Workload::MakeRecord(size_t i, Record* out) const {
  if (i < records_.size()) {
    *out = records_[i];
    return;
  }
  FillRecord(Key0Of(i), static_cast<unsigned>(i % kKey1Groups), out);
}

void Workload::FillRecord(int32_t key0, unsigned group, Record* out) {
  std::memcpy(out->bytes + kKey0Offset, &key0, 4);
  Key1Text(group, out->Key1());
  uint32_t x = static_cast<uint32_t>(key0) ^ 0x9E3779B9u;
  for (size_t b = kDataOffset; b < kRecordSize; ++b) {
    x = x * 1664525u + 1013904223u;
    out->bytes[b] = static_cast<uint8_t>('A' + (x >> 24) % 26);
  }
}

}  // namespace moldar::bench
