// Long random operation sequences checked step by step against a simple
// in-memory model of the record manager: records, the order of every key
// path (duplicates in insertion order, descending and null keys), the
// currency rules and the statuses. The engine's own integrity check runs
// along the way on local files, and the file is closed and reopened now
// and then. Used by the local files' tests and by the server files' tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "engine/engine.h"
#include "engine/integrity.h"
#include "engine/key_codec.h"
#include "engine_test_support.h"

namespace moldar::engine::testing {
namespace {

// Draws a random operation for each step, works out from an in-memory model which status and
// record it must give, makes the same call on the engine and compares the two. The model holds the
// records by address, one ordered set of entries per key and the currency, and it changes only
// once the engine's status is known to match. Addresses come from the engine: the model takes over
// the one reported after an insert and finds the record by it from then on. At intervals every key
// path is walked from start to end and compared entry by entry, which also leaves a known currency
// for the next step.
constexpr uint16_t kFixed = 32;

struct Config {
  // Also becomes the data file's name and the test's name suffix, so it must be unique and hold
  // only letters, digits or underscores.
  const char* name;
  uint16_t page_size;
  uint16_t file_flags;
  int16_t mode;
  // The number of steps at scale 100; Run multiplies it by Scale() / 100.
  int operations;
  bool server = false;  // a pg: file (no structure of ours to check)
  // An owner access mode set a quarter of the way through and cleared at
  // three quarters (-1: none).
  int owner_mode = -1;
};

// GoogleTest finds this by argument lookup and prints the name in failure messages instead of the
// struct's raw bytes.
void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

// A percentage: unset means 100. Text that is not a number reads as 0 and is raised to 1, as are
// negative values.
int Scale() {
  const char* s = std::getenv("MOLDAR_ENGINE_TEST_SCALE");
  int v = s ? std::atoi(s) : 100;
  return std::max(1, v);
}

// The file's keys, as segment definitions for both the engine and the model.
std::vector<std::vector<SegmentDef>> KeyDefs() {
  // Positions count from 1, so position 5 is byte offset 4 of the record.
  auto seg = [](uint16_t pos, uint16_t len, uint16_t flags, uint8_t type) {
    SegmentDef s;
    s.position = pos;
    s.length = len;
    s.flags = flags | RM_KEY_EXTENDED_TYPE;
    s.type = type;
    return s;
  };
  // The five keys cover record bytes 0 to 24 without a gap, and RandomRecord, Modified and
  // AutoIncrement use these offsets as plain numbers, so a change here must be made there too.
  // Keys 0 and 4 take no duplicates; keys 3 and 4 are not modifiable, so an update that changes
  // them must be refused.
  return {
      {seg(1, 4, RM_KEY_MODIFIABLE, RM_TYPE_INTEGER)},
      {seg(5, 6, RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE | RM_KEY_DESCENDING, RM_TYPE_STRING)},
      {seg(11, 2, RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE | RM_KEY_NULL, RM_TYPE_UNSIGNED_BINARY),
       seg(13, 5, RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE | RM_KEY_NULL, RM_TYPE_ZSTRING)},
      {seg(18, 4, RM_KEY_DUPLICATES, RM_TYPE_DATE)},
      {seg(22, 4, 0, RM_TYPE_AUTO_INCREMENT)},
  };
}

// What the engine should hold and where it should stand. The currency fields are set by ModelRun
// after each successful call; Add and Remove touch only the records and the paths.
class Model {
 public:
  struct Rec {
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> seq;  // per key: order among equals
  };
  // One place on a key path. The address takes no part in the comparison, so a path must never
  // hold two entries with the same encoded value and the same seq; drawing a fresh seq for each
  // write ensures that.
  struct Entry {
    std::string enc;
    uint64_t seq;
    uint32_t address;
    bool operator<(const Entry& o) const { return enc != o.enc ? enc < o.enc : seq < o.seq; }
  };
  // kOn means that key_entry is the current entry; kBetween means that its record was deleted but
  // the place is kept, so next and previous still work from it.
  enum class KeyState { kNone, kOn, kBetween };

  explicit Model(std::vector<std::vector<SegmentDef>> key_defs) : keys(std::move(key_defs)) {}

  // Gives no entry for a null key, which keeps the record off that path. The value order comes
  // from the engine's own key codec; CheckOrdering tests that order against listed values.
  std::optional<Entry> EntryOf(int k, const Rec& r, uint32_t address) const {
    std::string value;
    ExtractKeyValue(keys[k], r.bytes, &value);
    if (IsNullKey(keys[k], {reinterpret_cast<const uint8_t*>(value.data()), value.size()})) return {};
    Entry e;
    EncodeKey(keys[k], nullptr, {reinterpret_cast<const uint8_t*>(value.data()), value.size()}, &e.enc);
    e.seq = r.seq[k];
    e.address = address;
    return e;
  }
  const std::set<Entry>& Path(int k) const { return paths[k]; }
  // The address must not be in the model yet: replacing a record here would leave its old entries
  // on the paths.
  void Add(uint32_t address, const Rec& r) {
    records[address] = r;
    for (int k = 0; k < 5; ++k) {
      if (auto e = EntryOf(k, r, address)) paths[k].insert(*e);
    }
  }
  // Rebuilds the entries from the stored bytes and seq to find them on the paths, so it has to run
  // while the record still holds its old contents.
  void Remove(uint32_t address) {
    const Rec& r = records.at(address);
    for (int k = 0; k < 5; ++k) {
      if (auto e = EntryOf(k, r, address)) paths[k].erase(*e);
    }
    // Last, because r refers into this map element.
    records.erase(address);
  }
  std::string Value(int k, const std::vector<uint8_t>& bytes) const {
    std::string value;
    ExtractKeyValue(keys[k], bytes, &value);
    return value;
  }
  std::string Encode(int k, const std::string& value) const {
    std::string enc;
    EncodeKey(keys[k], nullptr, {reinterpret_cast<const uint8_t*>(value.data()), value.size()}, &enc);
    return enc;
  }
  bool Null(int k, const std::vector<uint8_t>& bytes) const {
    std::string v = Value(k, bytes);
    return IsNullKey(keys[k], {reinterpret_cast<const uint8_t*>(v.data()), v.size()});
  }

  // Fills a zero Auto Increment field; false on overflow.
  void AutoIncrement(std::vector<uint8_t>* bytes) const {
    // The field is at position 22, which is offset 21 and not aligned for an int32_t, hence the
    // copies through memcpy.
    int32_t v;
    std::memcpy(&v, bytes->data() + 21, 4);
    // A value that is not zero was given by the caller and stays as it is, negative ones included.
    if (v != 0) return;
    int32_t max = 0;
    bool any = !paths[4].empty();
    if (any) std::memcpy(&max, records.at(paths[4].rbegin()->address).bytes.data() + 21, 4);
    // Numbering starts at 1 when the path is empty or its highest value is below 1: a highest
    // value of -3 gives 1, one of 41 gives 42.
    int32_t next = (!any || max < 1) ? 1 : max + 1;
    std::memcpy(bytes->data() + 21, &next, 4);
  }

  // Status an insert or update would give (before anything changes).
  int16_t Check(std::vector<uint8_t>* bytes, const Rec* old, uint32_t self) const {
    // Keys are tried in number order and the first failure decides the status. The zero Auto
    // Increment field is filled only when key 4 is reached, so bytes may come back changed and the
    // caller must pass a copy it can keep as the expected record.
    for (int k = 0; k < static_cast<int>(keys.size()); ++k) {
      if (k == 4) AutoIncrement(bytes);
      bool changed = true;
      if (old) {
        changed = Value(k, old->bytes) != Value(k, *bytes) || Null(k, old->bytes) != Null(k, *bytes);
        // This also catches an update that zeroes the Auto Increment field: the field has just
        // been filled with a number above the highest, so it differs from the old one.
        if (changed && !(keys[k][0].flags & RM_KEY_MODIFIABLE)) return RM_STATUS_KEY_NOT_MODIFIABLE;
      }
      // Uniqueness matters only for a new, non-null value on a key without duplicates.
      if (!changed || (keys[k][0].flags & RM_KEY_DUPLICATES) || Null(k, *bytes)) continue;
      std::string enc = Encode(k, Value(k, *bytes));
      auto it = paths[k].lower_bound(Entry{enc, 0, 0});
      // On an update the record may meet its own entry, which is no duplicate; self excludes it.
      if (it != paths[k].end() && it->enc == enc && it->address != self) return RM_STATUS_DUPLICATE_KEY;
    }
    return 0;
  }

  // Ordered by address, which is the physical order DoStep expects from the engine.
  std::map<uint32_t, Rec> records;
  std::set<Entry> paths[5];
  // Starts at 1 so that a search entry with seq 0 sorts before every stored entry of the same
  // value.
  uint64_t next_seq = 1;
  // Currency.
  KeyState key_state = KeyState::kNone;
  // The key number that the position belongs to, -1 for none. Next or previous on another key must
  // be refused.
  int key = -1;
  // A copy and not an iterator, so it remains usable after its entry has left the path.
  Entry key_entry;
  bool physical = false;
  // Valid only while physical is true. It outlives a delete: stepping goes on from the gap the
  // record left.
  uint32_t physical_at = 0;
  // 0 means no current record, so the run relies on the engine never placing a record at address
  // 0.
  uint32_t current = 0;

  void ClearCurrency() {
    key_state = KeyState::kNone;
    key = -1;
    physical = false;
    current = 0;
  }
  // Puts the position on path k at this record, which must already be in the model. If the
  // record's key k is null, there is no entry to stand on and next or previous must fail.
  void SetKey(int k, uint32_t address) {
    key = k;
    auto e = EntryOf(k, records.at(address), address);
    key_state = e ? KeyState::kOn : KeyState::kNone;
    if (e) key_entry = *e;
  }

  const std::vector<std::vector<SegmentDef>> keys;
};

// Runs one configuration. The generator is the only source of chance, so the same seed repeats the
// same sequence with the same standard library.
class ModelRun {
 public:
  ModelRun(const Config& cfg, uint32_t seed) : cfg_(cfg), rng_(seed), model_(KeyDefs()) {}

  void Run() {
    FileLayout file_spec(kFixed, cfg_.page_size, cfg_.file_flags);
    for (auto& key : KeyDefs()) {
      std::vector<Segment> segs;
      for (auto& s : key)
        segs.push_back(
            {s.position, s.length, static_cast<uint16_t>(s.flags & ~RM_KEY_SEGMENTED), s.type, s.null_value});
      file_spec.Key(segs);
    }
    path_ = cfg_.server ? "pg:" + std::string(cfg_.name) + ".dat" : dir_.File(std::string(cfg_.name) + ".dat");
    ASSERT_EQ(CreateFile(path_, file_spec), 0);
    ASSERT_EQ(c_.Open(path_, cfg_.mode), 0);
    // Multiplies before dividing, so a scale below 100 still counts: 30000 operations at scale 10
    // are 3000 steps.
    const int n = cfg_.operations * Scale() / 100;
    for (step_ = 0; step_ < n; ++step_) {
      OneStep();
      // An ASSERT leaves only the function it stands in, so the failure has to be noticed here.
      // Going on with engine and model apart would only give misleading follow-up failures.
      if (::testing::Test::HasFatalFailure()) return;
      if (step_ % 2000 == 1999) {
        CheckWhole();
        if (::testing::Test::HasFatalFailure()) return;
      }
      // With 30000 steps the owner is set after step 7500 and cleared after step 22500.
      if (cfg_.owner_mode >= 0 && (step_ == n / 4 || step_ == 3 * n / 4)) {
        // The records are converted: what follows must find them as they were.
        owned_ = step_ == n / 4;
        ASSERT_EQ(owned_ ? c_.SetOwner(kOwner, static_cast<int16_t>(cfg_.owner_mode)) : c_.ClearOwner(), 0);
        CheckWhole();
        if (::testing::Test::HasFatalFailure()) return;
      }
      if (step_ % 5000 == 4999) {
        ASSERT_EQ(c_.Close(), 0);
        // While an owner is set the file has to be opened with it. A new open has no position, so
        // the model drops its own, and the next relative read must be refused.
        ASSERT_EQ(owned_ ? c_.OpenAs(path_, kOwner, cfg_.mode) : c_.Open(path_, cfg_.mode), 0);
        model_.ClearCurrency();
      }
    }
    CheckWhole();
    if (std::getenv("MOLDAR_ENGINE_TEST_VERBOSE")) {
      std::printf("%s: %d steps, %zu records, %d successful writes\n", cfg_.name, step_, model_.records.size(),
                  writes_);
    }
    // The check below works on the file by its path, so the client closes it first.
    ASSERT_EQ(c_.Close(), 0);
    if (cfg_.server) return;
    IntegrityReport report;
    ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), path_, &report), 0);
    EXPECT_TRUE(report.Ok()) << report.Summary();
    // Ties the report to the model: a file that is sound in itself but has lost records still
    // fails.
    EXPECT_EQ(report.records, model_.records.size());
  }

 private:
  // Gives 0 to n - 1, both included; n must be at least 1.
  int R(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Draws from small ranges on purpose, so that duplicates, collisions and null keys turn up
  // often.
  std::vector<uint8_t> RandomRecord() {
    const bool variable = cfg_.file_flags & RM_FILE_VARIABLE_LENGTH;
    size_t len = kFixed;
    // Variable records are 32 to 331 bytes long, and at least a quarter of them have no variable
    // part at all.
    if (variable) len += R(4) == 0 ? 0 : R(300);
    std::vector<uint8_t> r(len, 0);
    int32_t k0 = R(40000) - 20000;
    if (R(10) == 0 && !model_.records.empty()) {
      // Takes key 0 from the record with the lowest address, so that an insert runs into the
      // unique key.
      std::memcpy(&k0, model_.records.begin()->second.bytes.data(), 4);  // collides
    }
    std::memcpy(r.data(), &k0, 4);
    for (int i = 0; i < 6; ++i) r[4 + i] = static_cast<uint8_t>("abc "[R(4)]);
    // One record in three leaves both segments of key 2 as zero bytes. In the others the string
    // has at most four letters, so the last of its five bytes stays the terminating zero.
    if (R(3) != 0) {
      uint16_t a = static_cast<uint16_t>(R(3));
      std::memcpy(r.data() + 10, &a, 2);
      int n = R(5);
      for (int i = 0; i < n; ++i) r[12 + i] = static_cast<uint8_t>('x' + R(3));
    }
    // Three days, two months and two years make just twelve dates, so key 3 has long runs of
    // duplicates.
    r[17] = static_cast<uint8_t>(1 + R(3));
    r[18] = static_cast<uint8_t>(1 + R(2));
    uint16_t year = static_cast<uint16_t>(1999 + R(2));
    std::memcpy(r.data() + 19, &year, 2);
    // Zero asks the engine to assign the number, in at least half of the records. The rest bring
    // their own, from -10 to 989, and may collide with one in use.
    int32_t k4 = R(2) == 0 ? 0 : R(1000) - 10;
    std::memcpy(r.data() + 21, &k4, 4);
    for (size_t i = 25; i < len; ++i) r[i] = static_cast<uint8_t>(R(256));
    if (variable && len > kFixed && R(2) == 0) {
      // A blank tail of up to 39 bytes, never reaching into the fixed part. Reads must return it
      // in full, also where the file truncates blanks.
      size_t blanks = std::min<size_t>(len - kFixed, R(40));
      std::fill(r.end() - blanks, r.end(), ' ');
    }
    if (variable && len > kFixed + 50 && R(3) == 0) {
      // A run of at least 41 equal bytes. The last ten bytes keep what was drawn before, so blanks
      // can still follow the run.
      std::fill(r.begin() + kFixed, r.end() - 10, 'z');  // compressible
    }
    return r;
  }

  // Takes its length from a fresh random record: a longer one brings new bytes at the end, a
  // shorter one cuts the old tail. The keys always survive, because no record is shorter than
  // kFixed.
  std::vector<uint8_t> Modified(const std::vector<uint8_t>& old) {
    std::vector<uint8_t> r = RandomRecord();
    std::vector<uint8_t> out = old;
    out.resize(r.size());
    if (out.size() > old.size()) std::copy(r.begin() + old.size(), r.end(), out.begin() + old.size());
    // Change one or two fields; the date (not modifiable) rarely.
    for (int t = 0, n = 1 + R(2); t < n; ++t) {
      // The date and the Auto Increment field are both not modifiable. They are drawn rarely, or
      // too many updates would be refused and leave the file unchanged.
      int which = R(10);
      auto take = [&](size_t from, size_t to) { std::copy(r.begin() + from, r.begin() + to, out.begin() + from); };
      if (which == 0)
        take(0, 4);
      else if (which <= 2)
        take(4, 10);
      else if (which <= 4)
        take(10, 17);
      else if (which == 5 && R(4) == 0)
        take(17, 21);
      else if (which == 6 && R(8) == 0)
        take(21, 25);
      else
        take(25, r.size());
    }
    return out;
  }

  // A failed assertion here returns only to the caller, which goes on; callers that need a success
  // must test the status themselves.
  void Expect(int16_t got, int16_t want, const char* what) {
    ASSERT_EQ(got, want) << what << " at step " << step_ << " (" << cfg_.name << ")";
  }

  // After a successful read: the record, the key buffer and the model's
  // current record agree.
  void ExpectRecord(uint32_t address, int key_for_buffer) {
    const auto& r = model_.records.at(address);
    ASSERT_EQ(c_.got, r.bytes) << "record at step " << step_;
    // Records can have equal bytes, so the address is compared as well.
    uint32_t where = 0;
    ASSERT_EQ(c_.Position(&where), 0);
    ASSERT_EQ(where, address) << "position at step " << step_;
    // Only the key's own length is compared, as the buffer may be longer. Callers pass -1 after a
    // step operation, which uses no key.
    if (key_for_buffer >= 0) {
      std::string v = model_.Value(key_for_buffer, r.bytes);
      ASSERT_EQ(0, std::memcmp(c_.key.data(), v.data(), v.size())) << "key buffer at step " << step_;
    }
  }

  void OneStep() {
    // Phases: the file grows, churns, then shrinks, so trees split and merge.
    const int phase = (step_ / 6000) % 3;
    int op = R(100);
    // With fewer than 30 records the draw stays below 40, short of the delete range that starts at
    // 42, so the file never runs empty again.
    if (model_.records.size() < 30) op = R(40);
    // The limits are tested in turn, so a high insert share swallows the ranges after it. While
    // growing, 0 to 54 insert and no update or delete is reached; in the second phase 25 to 41
    // update and 42 to 49 delete; in the third 8 to 41 update and 42 to 71 delete.
    const int inserts = phase == 0 ? 55 : phase == 1 ? 25 : 8;
    const int deletes = phase == 2 ? 30 : 8;
    if (op < inserts) return DoInsert();
    if (op < 42) return DoUpdate();
    // A plain delete leaves no current record, so several in a row would mostly be refused. The
    // shrinking phase therefore reads a record first.
    if (op < 42 + deletes) return phase == 2 ? DoDeleteSomewhere() : DoDelete();
    if (op < 75) return DoGet();
    if (op < 90) return DoStep();
    if (op < 96) return DoDirect();
    return DoBadInput();
  }

  void DoInsert() {
    std::vector<uint8_t> r = RandomRecord();
    int k = R(5);
    std::vector<uint8_t> expect = r;
    // The engine gets r with its zero Auto Increment field, while this copy receives the number it
    // should assign.
    int16_t want = model_.Check(&expect, nullptr, 0);
    int16_t got = c_.Insert(r, static_cast<int16_t>(k));
    Expect(got, want, "insert");
    // A refused insert must change nothing, so records and currency stay as they are in the model.
    if (got != 0) return;
    uint32_t address = 0;
    ASSERT_EQ(c_.Position(&address), 0);
    ASSERT_EQ(model_.records.count(address), 0u) << "address reused while live";
    Model::Rec rec;
    rec.bytes = expect;
    // The newest seq on all five keys places the record behind its equals on each path.
    rec.seq.assign(5, model_.next_seq++);
    model_.Add(address, rec);
    ++writes_;
    // The engine must write the assigned number back into the caller's buffer.
    ASSERT_EQ(std::vector<uint8_t>(c_.data.begin(), c_.data.begin() + expect.size()), expect)
        << "inserted record handed back";
    const std::string value = model_.Value(k, expect);
    ASSERT_EQ(0, std::memcmp(c_.key.data(), value.data(), value.size())) << "key buffer after insert at step " << step_;
    model_.current = address;
    model_.physical = true;
    model_.physical_at = address;
    model_.SetKey(k, address);
  }

  void DoUpdate() {
    int k = R(5);
    if (model_.current == 0) {
      Expect(c_.Update(RandomRecord(), static_cast<int16_t>(k)), RM_STATUS_INVALID_POSITIONING, "update none");
      return;
    }
    // A copy, because Remove below destroys the stored record.
    Model::Rec old = model_.records.at(model_.current);
    std::vector<uint8_t> r = Modified(old.bytes);
    std::vector<uint8_t> expect = r;
    int16_t want = model_.Check(&expect, &old, model_.current);
    Expect(c_.Update(r, static_cast<int16_t>(k)), want, "update");
    if (want != 0) return;
    uint64_t seq = model_.next_seq++;
    Model::Rec now = old;
    for (int j = 0; j < 5; ++j) {
      bool changed =
          model_.Value(j, old.bytes) != model_.Value(j, expect) || model_.Null(j, old.bytes) != model_.Null(j, expect);
      // Only a changed key moves to the end of its equals. A record that is third among five equal
      // strings on key 1 stays third when just key 0 changes.
      if (changed) now.seq[j] = seq;
    }
    now.bytes = expect;
    // Remove has to come first, as it needs the old bytes to find the old entries. The address
    // stays the same.
    model_.Remove(model_.current);
    model_.Add(model_.current, now);
    model_.SetKey(k, model_.current);
    model_.physical = true;
    model_.physical_at = model_.current;
  }

  void DoDelete() {
    if (model_.current == 0) {
      Expect(c_.Delete(), RM_STATUS_INVALID_POSITIONING, "delete none");
      return;
    }
    Expect(c_.Delete(), 0, "delete");
    model_.Remove(model_.current);
    model_.current = 0;
    // key_entry and physical_at are left alone, so reads in both directions continue from where
    // the record was.
    if (model_.key_state == Model::KeyState::kOn) model_.key_state = Model::KeyState::kBetween;
  }

  // Reads some record directly, then deletes it.
  void DoDeleteSomewhere() {
    if (model_.records.empty()) return DoDelete();
    // The remainder never exceeds the highest address, and the first record at or after it is
    // taken: with records at 100 and 900, a draw of 500 picks 900.
    auto it = model_.records.lower_bound(static_cast<uint32_t>(R(1 << 30)) % (model_.records.rbegin()->first + 1));
    if (it == model_.records.end()) it = model_.records.begin();
    const int k = R(5);
    Expect(c_.Direct(it->first, static_cast<int16_t>(k)), 0, "direct before delete");
    model_.current = it->first;
    model_.physical = true;
    model_.physical_at = it->first;
    model_.SetKey(k, it->first);
    DoDelete();
  }

  // Takes over a successful get: it sets both the key position and the physical one, so next by
  // key and step next may follow.
  void Found(int k, const Model::Entry& e) {
    ExpectRecord(e.address, k);
    model_.key = k;
    model_.key_state = Model::KeyState::kOn;
    model_.key_entry = e;
    model_.current = e.address;
    model_.physical = true;
    model_.physical_at = e.address;
  }

  void DoGet() {
    const int k = R(5);
    // The switch below shows what each number means; next and previous are repeated to make them
    // more frequent.
    const int op = std::vector<int>{5, 6, 6, 6, 7, 7, 8, 9, 10, 11, 12, 13}[R(12)];
    const std::set<Model::Entry>& path = model_.Path(k);
    std::vector<uint8_t> probe;
    std::string probe_enc;
    if (op == 5 || (op >= 8 && op <= 11)) {
      // A value from the file, or a random one.
      if (!model_.records.empty() && R(3) != 0) {
        auto it = model_.records.lower_bound(static_cast<uint32_t>(R(1 << 30)) % (model_.records.rbegin()->first + 1));
        if (it == model_.records.end()) it = model_.records.begin();
        std::string v = model_.Value(k, it->second.bytes);
        probe.assign(v.begin(), v.end());
      } else {
        // A random value is often missing from the file, which tests the searches between entries.
        std::vector<uint8_t> r = RandomRecord();
        std::string v = model_.Value(k, r);
        probe.assign(v.begin(), v.end());
      }
      probe_enc = model_.Encode(k, std::string(probe.begin(), probe.end()));
    }
    // Stored seq values lie between these two, so low comes before and high after all entries of
    // the searched value.
    const Model::Entry low{probe_enc, 0, 0}, high{probe_enc, UINT64_MAX, 0};
    std::optional<Model::Entry> want;
    int16_t want_status = 0;
    switch (op) {
      case 5: {
        // Lands on the first of the equal entries, which is the one inserted earliest.
        auto it = path.lower_bound(low);
        if (it != path.end() && it->enc == probe_enc)
          want = *it;
        else
          want_status = RM_STATUS_KEY_NOT_FOUND;
        break;
      }
      case 8:
      case 9: {
        // On a path b, b, d with probe b, 8 starts behind both and finds d, while 9 finds the
        // first b. Greater means further along the path, so a smaller value on a descending key.
        auto it = path.lower_bound(op == 8 ? high : low);
        if (it != path.end())
          want = *it;
        else
          want_status = RM_STATUS_END_OF_FILE;
        break;
      }
      case 10:
      case 11: {
        // The entry before the bound: with probe b, 10 gives the last entry ahead of every b and
        // 11 gives the last b.
        auto it = path.lower_bound(op == 10 ? low : high);
        if (it != path.begin())
          want = *std::prev(it);
        else
          want_status = RM_STATUS_END_OF_FILE;
        break;
      }
      case 12:
      case 13:
        if (path.empty())
          want_status = RM_STATUS_END_OF_FILE;
        else
          want = op == 12 ? *path.begin() : *path.rbegin();
        break;
      default: {  // 6, 7
        // Tested before the key number, so a missing position wins over a wrong key.
        if (model_.key_state == Model::KeyState::kNone) {
          want_status = RM_STATUS_INVALID_POSITIONING;
        } else if (model_.key != k) {
          want_status = RM_STATUS_DIFFERENT_KEY_NUMBER;
        } else {
          const Model::Entry& at = model_.key_entry;
          if (op == 6) {
            // Searching by value and seq works whether the entry is still there or was deleted; if
            // it is there, both directions pass over it.
            auto it = path.upper_bound(at);
            if (it != path.end()) want = *it;
          } else {
            auto it = path.lower_bound(at);
            if (it != path.begin()) want = *std::prev(it);
          }
          if (!want) want_status = RM_STATUS_END_OF_FILE;
        }
      }
    }
    int16_t got = c_.Get(static_cast<int16_t>(op), static_cast<int16_t>(k), probe);
    Expect(got, want_status, "get");
    // After a failed get the model keeps its currency, so the next relative read must continue
    // from the old place.
    if (got == 0) Found(k, *want);
  }

  void DoStep() {
    const int op = std::vector<int>{24, 24, 24, 35, 35, 33, 34}[R(7)];
    std::optional<uint32_t> want;
    int16_t want_status = 0;
    auto& recs = model_.records;
    // The first and last record can be reached without a position, the next and previous cannot.
    if ((op == 24 || op == 35) && !model_.physical) {
      want_status = RM_STATUS_INVALID_POSITIONING;
    } else if (op == 33) {
      if (!recs.empty()) want = recs.begin()->first;
    } else if (op == 34) {
      if (!recs.empty()) want = recs.rbegin()->first;
    } else if (op == 24) {
      auto it = recs.upper_bound(model_.physical_at);
      if (it != recs.end()) want = it->first;
    } else {
      auto it = recs.lower_bound(model_.physical_at);
      if (it != recs.begin()) want = std::prev(it)->first;
    }
    if (want_status == 0 && !want) want_status = RM_STATUS_END_OF_FILE;
    int16_t got = c_.Get(static_cast<int16_t>(op), 0);
    Expect(got, want_status, "step");
    if (got != 0) return;
    ExpectRecord(*want, -1);
    model_.current = *want;
    model_.physical = true;
    model_.physical_at = *want;
    // Stepping gives up the key position: a next by key straight after it must be refused.
    model_.key_state = Model::KeyState::kNone;
    model_.key = -1;
  }

  void DoDirect() {
    const int k = R(5);
    if (model_.records.empty() || R(5) == 0) {
      uint32_t bogus = static_cast<uint32_t>(R(1 << 20)) * 3 + 1;
      // The made-up address may belong to a live record; then the step does nothing.
      if (model_.records.count(bogus)) return;
      Expect(c_.Direct(bogus, static_cast<int16_t>(k)), RM_STATUS_INVALID_RECORD_ADDRESS, "direct bogus");
      return;
    }
    auto it = model_.records.lower_bound(static_cast<uint32_t>(R(1 << 30)) % (model_.records.rbegin()->first + 1));
    if (it == model_.records.end()) it = model_.records.begin();
    Expect(c_.Direct(it->first, static_cast<int16_t>(k)), 0, "direct");
    ExpectRecord(it->first, k);
    model_.current = it->first;
    model_.physical = true;
    model_.physical_at = it->first;
    // The direct read also sets the position on path k, so a next by key can start from here.
    model_.SetKey(k, it->first);
  }

  // Every call here must be refused, and since the model is not touched, the following steps also
  // prove that the position survived.
  void DoBadInput() {
    switch (R(4)) {
      case 0:
        // The keys are numbered 0 to 4, so 5 is the first invalid number.
        Expect(c_.Get(RM_OP_GET_FIRST, 5), RM_STATUS_INVALID_KEY_NUMBER, "key number");
        break;
      case 1: {
        std::vector<uint8_t> shorter(kFixed - 1, 1);
        Expect(c_.Insert(shorter, 0), RM_STATUS_DATA_BUFFER_TOO_SHORT, "short record");
        break;
      }
      case 2: {
        // Two bytes cannot hold key 1, which is six bytes long.
        uint8_t key[2];
        uint16_t len = 100;
        std::vector<uint8_t> data(100);
        Expect(RecordManagerCall(RM_OP_GET_FIRST, c_.block, data.data(), &len, key, 2, 1),
               RM_STATUS_KEY_BUFFER_TOO_SHORT, "short key buffer");
        break;
      }
      default:
        // Only a file of fixed records refuses extra bytes; with variable length they would be a
        // valid record.
        if (!(cfg_.file_flags & RM_FILE_VARIABLE_LENGTH)) {
          std::vector<uint8_t> longer(kFixed + 1, 1);
          Expect(c_.Insert(longer, 0), RM_STATUS_INVALID_RECORD_LENGTH, "long record");
        }
    }
  }

  // Every key path and physical order, whole, and the structure.
  void CheckWhole() {
    for (int k = 0; k < 5; ++k) {
      std::vector<Model::Entry> path(model_.Path(k).begin(), model_.Path(k).end());
      std::vector<uint32_t> got;
      int16_t s = c_.Get(RM_OP_GET_FIRST, static_cast<int16_t>(k));
      while (s == 0) {
        uint32_t a = 0;
        ASSERT_EQ(c_.Position(&a), 0);
        got.push_back(a);
        s = c_.Get(RM_OP_GET_NEXT, static_cast<int16_t>(k));
      }
      // The walk stops on any status, so this tells a real end from an error.
      ASSERT_EQ(s, RM_STATUS_END_OF_FILE);
      // Must hold before the loop below, which indexes both lists with one counter.
      ASSERT_EQ(got.size(), path.size()) << "key " << k << " at step " << step_;
      for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], path[i].address) << "key " << k << " #" << i;
    }
    std::vector<uint8_t> stat;
    ASSERT_EQ(c_.Stat(&stat), 0);
    ASSERT_EQ(Stat32(stat, 6), model_.records.size());
    // Distinct values of key 1 (one segment) and of key 2's two prefixes.
    std::map<std::string, int> d1;
    for (auto& e : model_.Path(1)) d1[e.enc];
    // The offset passes 16 bytes for the file and 16 for the single segment of key 0, then goes 6
    // bytes into the entry of key 1.
    ASSERT_EQ(Stat32(stat, 16 + 16 + 6), d1.size());
    if (!cfg_.server) {
      IntegrityReport report;
      ASSERT_TRUE(Engine::Get().CheckOpenFile(c_.block, &report));
      ASSERT_TRUE(report.Ok()) << report.Summary() << " at step " << step_;
    }
    model_.ClearCurrency();  // the walks moved the currency
    model_.key_state = Model::KeyState::kNone;
    model_.key = 4;
    // The last walk (key 4) ended at its end with the last record current.
    const auto& p4 = model_.Path(4);
    if (!p4.empty()) {
      model_.key_state = Model::KeyState::kOn;
      model_.key_entry = *p4.rbegin();
      model_.current = p4.rbegin()->address;
      model_.physical = true;
      model_.physical_at = p4.rbegin()->address;
    }
  }

  static constexpr const char* kOwner = "Keeper";
  Config cfg_;
  bool owned_ = false;
  std::mt19937 rng_;
  Model model_;
  TempDir dir_;
  std::string path_;
  // Declared after dir_, so it is destroyed before the directory that holds its file.
  Client c_;
  int step_ = 0;
  int writes_ = 0;
};

}  // namespace
}  // namespace moldar::engine::testing
