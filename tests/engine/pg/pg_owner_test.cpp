// Encrypted pg: files (owner modes 2 and 3): what the server holds shows
// neither the records nor the key values, the keys keep their order, a
// wrong or missing owner gets what it gets on a local file, and Clear
// Owner gives the plain records back. The order labels themselves are
// checked without a server.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "engine/owner_key.h"
#include "engine/pg/pg_sealed.h"
#include "forked_child.h"
#include "pg_test_support.h"

namespace moldar::engine::testing {
namespace {

using pg::LabelBetween;

// Record: key 0 a unique integer, key 1 a 12-byte name with duplicates
// (modifiable), then 8 bytes of text that is in no key.
constexpr uint16_t kLength = 24;

std::vector<uint8_t> Person(int32_t id, const std::string& name, const std::string& note = "privnote") {
  std::vector<uint8_t> r(kLength, ' ');
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, name.data(), std::min<size_t>(name.size(), 12));
  std::memcpy(r.data() + 16, note.data(), std::min<size_t>(note.size(), 8));
  return r;
}

std::vector<uint8_t> NameKey(const std::string& name) {
  std::vector<uint8_t> k(12, ' ');
  std::memcpy(k.data(), name.data(), std::min<size_t>(name.size(), 12));
  return k;
}

std::string Name(const std::vector<uint8_t>& r) {
  std::string s(r.begin() + 4, r.begin() + 16);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

std::string HexOf(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

const std::vector<std::string> kNames = {"Ottoline", "Barnabas", "Quillon", "Barnabas", "Eudora", "Zebedee"};

std::string NewPeople(const std::string& path) {
  FileLayout s(kLength, 1024);
  s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  s.Key({{5, 12, kExt | RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE, RM_TYPE_STRING}});
  EXPECT_EQ(CreateFile(path, s, RM_CREATE_REPLACE), 0);
  Client c;
  EXPECT_EQ(c.Open(path), 0);
  for (size_t i = 0; i < kNames.size(); ++i) EXPECT_EQ(c.Insert(Person(static_cast<int32_t>(i + 1), kNames[i])), 0);
  return path;
}

// Everything the server keeps of a file: its table and its label table.
std::string ServerView(const std::string& name) {
  PgCluster& pg = PgCluster::Get();
  const int n =
      std::atoi(pg.Psql("SELECT id FROM moldar_files WHERE name = convert_to('" + name + "', 'UTF8')").c_str());
  std::string view = pg.Psql("SELECT * FROM moldar_f" + std::to_string(n));
  view += pg.Psql("SELECT * FROM moldar_f" + std::to_string(n) + "_l");  // an error text when there is none
  return view;
}

// Names along key 1.
std::vector<std::string> ByName(Client& c) {
  std::vector<std::string> names;
  for (int16_t s = c.Get(RM_OP_GET_FIRST, 1); s == 0; s = c.Get(RM_OP_GET_NEXT, 1)) names.push_back(Name(c.got));
  return names;
}

TEST(ServerOwner, EncryptedFilesShowNeitherRecordsNorKeyValuesToTheServer) {
  MOLDAR_NEED_PG();
  const std::string path = NewPeople("pg:people sealed");
  std::vector<std::string> sorted = kNames;
  std::sort(sorted.begin(), sorted.end());
  // Plain, the server holds the names and the note (the look can fail).
  std::string view = ServerView("people sealed");
  ASSERT_NE(view.find(HexOf("Zebedee")), std::string::npos) << view;
  ASSERT_NE(view.find(HexOf("privnote")), std::string::npos);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 1, NameKey("Eudora")), 0);
  ASSERT_EQ(c.SetOwner("Keeper", kOwnerRequiredEncrypt), 0);
  // The handle goes on from where it stood.
  ASSERT_EQ(c.Get(RM_OP_GET_NEXT, 1), 0);
  EXPECT_EQ(Name(c.got), "Ottoline");
  view = ServerView("people sealed");
  for (const std::string& name : kNames) EXPECT_EQ(view.find(HexOf(name)), std::string::npos) << name << " shows";
  EXPECT_EQ(view.find(HexOf("privnote")), std::string::npos) << "a record shows";
  EXPECT_EQ(view.find(HexOf("Keeper")), std::string::npos) << "the owner name shows";
  // The same records in the same orders, through the handle that set the owner.
  EXPECT_EQ(ByName(c), sorted);
  // Values met for the first time: between, before and after the others.
  ASSERT_EQ(c.Insert(Person(7, "Mortimer")), 0);
  ASSERT_EQ(c.Insert(Person(8, "Aaron")), 0);
  ASSERT_EQ(c.Insert(Person(9, "Zz")), 0);
  EXPECT_EQ(c.Insert(Person(9, "Again")), RM_STATUS_DUPLICATE_KEY);
  for (const char* name : {"Mortimer", "Aaron", "Zz"}) sorted.push_back(name);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(ByName(c), sorted);
  view = ServerView("people sealed");
  EXPECT_EQ(view.find(HexOf("Mortimer")), std::string::npos);
  // Searches by values no record has fall between the labels.
  struct Probe {
    int16_t op;
    const char* value;
    int16_t status;
    const char* found;
  };
  const Probe probes[] = {
      {RM_OP_GET_EQUAL, "Barnabas", 0, "Barnabas"},
      {RM_OP_GET_EQUAL, "Bart", RM_STATUS_KEY_NOT_FOUND, ""},
      {RM_OP_GET_GREATER, "Bart", 0, "Eudora"},
      {RM_OP_GET_GREATER_OR_EQUAL, "Eudora", 0, "Eudora"},
      {RM_OP_GET_GREATER, "Eudora", 0, "Mortimer"},
      {RM_OP_GET_LESS, "Bart", 0, "Barnabas"},
      {RM_OP_GET_LESS_OR_EQUAL, "Aaro", RM_STATUS_END_OF_FILE, ""},
      {RM_OP_GET_GREATER, "Zz", RM_STATUS_END_OF_FILE, ""},
      {RM_OP_GET_LESS, "Zzz", 0, "Zz"},
  };
  for (const Probe& p : probes) {
    ASSERT_EQ(c.Get(p.op, 1, NameKey(p.value)), p.status) << p.op << " " << p.value;
    if (p.status == 0) {
      EXPECT_EQ(Name(c.got), p.found) << p.op << " " << p.value;
    }
  }
  // A record renamed moves along the key.
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(8)), 0);
  ASSERT_EQ(c.Update(Person(8, "Quinn")), 0);
  ASSERT_EQ(c.Get(RM_OP_GET_GREATER, 1, NameKey("Quillon")), 0);
  EXPECT_EQ(Name(c.got), "Quinn");
  std::vector<uint8_t> stat;
  ASSERT_EQ(c.Stat(&stat), 0);
  EXPECT_EQ(Stat32(stat, 6), 9u);
  EXPECT_EQ(Stat32(stat, 16 + 16 + 6), 8u);  // distinct names
  ASSERT_EQ(c.Close(), 0);

  // A wrong owner, and none, get 51; the owner reads what was written.
  Client other;
  EXPECT_EQ(other.OpenAs(path, "Keeper2"), RM_STATUS_INVALID_OWNER);
  EXPECT_EQ(other.Open(path), RM_STATUS_INVALID_OWNER);
  ASSERT_EQ(other.OpenAs(path, "Keeper"), 0);
  ASSERT_EQ(other.Get(RM_OP_GET_EQUAL, 0, Int4(7)), 0);
  EXPECT_EQ(Name(other.got), "Mortimer");
  ASSERT_EQ(other.Close(), 0);

  // Clear Owner: the records plain again, as they were.
  ASSERT_EQ(c.OpenAs(path, "Keeper"), 0);
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 1, NameKey("Mortimer")), 0);
  ASSERT_EQ(c.ClearOwner(), 0);
  ASSERT_EQ(c.Get(RM_OP_GET_PREVIOUS, 1), 0);
  EXPECT_EQ(Name(c.got), "Eudora");
  ASSERT_EQ(c.Close(), 0);
  view = ServerView("people sealed");
  EXPECT_NE(view.find(HexOf("Mortimer")), std::string::npos);
  EXPECT_NE(view.find(HexOf("privnote")), std::string::npos);
  ASSERT_EQ(c.Open(path), 0);
  EXPECT_EQ(ByName(c), (std::vector<std::string>{"Barnabas", "Barnabas", "Eudora", "Mortimer", "Ottoline", "Quillon",
                                                 "Quinn", "Zebedee", "Zz"}));
}

TEST(ServerOwner, ReadOnlyEncryptingModeReadsWithoutTheOwnerAndAnotherMachineSeesNewValues) {
  MOLDAR_NEED_PG();
  const std::string path = NewPeople("pg:people readable");
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  ASSERT_EQ(c.SetOwner("Keeper", kOwnerReadOnlyEncrypt), 0);
  ASSERT_EQ(c.Close(), 0);
  EXPECT_EQ(ServerView("people readable").find(HexOf("Ottoline")), std::string::npos);
  Client reader;
  ASSERT_EQ(reader.Open(path), 0);
  EXPECT_EQ(ByName(reader).size(), kNames.size());
  EXPECT_EQ(reader.Insert(Person(20, "Nobody")), RM_STATUS_ACCESS_DENIED);
  EXPECT_EQ(Client().OpenAs(path, "Stranger"), RM_STATUS_INVALID_OWNER);
  // Values another process labels are found by this one, which knew the
  // labels around them already.
  pid_t child = Spawn([&] {
    Client w;
    if (w.OpenAs(path, "Keeper") != 0) return 1;
    if (w.Insert(Person(21, "Penelope")) != 0) return 2;
    return static_cast<int>(w.Insert(Person(22, "Barnaby")));
  });
  ASSERT_EQ(Wait(child), 0);
  ASSERT_EQ(reader.Get(RM_OP_GET_EQUAL, 1, NameKey("Penelope")), 0);
  EXPECT_EQ(reader.Get(RM_OP_GET_GREATER, 1, NameKey("Barnabas")), 0);
  EXPECT_EQ(Name(reader.got), "Barnaby");
  EXPECT_EQ(ByName(reader).size(), kNames.size() + 2);
}

TEST(ServerOwner, EncryptingWhileAnotherProcessHasTheFileOpenGives85AndChangesNothing) {
  MOLDAR_NEED_PG();
  const std::string path = NewPeople("pg:people shared");
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  Pipe ready, done;
  pid_t child = Spawn([&] {
    Client other;
    if (other.Open(path) != 0) return 1;
    ready.Send(1);
    done.Receive();
    return 0;
  });
  ASSERT_EQ(ready.Receive(), 1);
  EXPECT_EQ(c.SetOwner("Keeper", kOwnerRequiredEncrypt), RM_STATUS_FILE_IN_USE);
  done.Send(1);
  ASSERT_EQ(Wait(child), 0);
  EXPECT_NE(ServerView("people shared").find(HexOf("Ottoline")), std::string::npos);
  EXPECT_EQ(ByName(c).size(), kNames.size());
  // Nothing was set: a name-less open still gets in, and now it may encrypt.
  Client again;
  ASSERT_EQ(again.Open(path), 0);
  ASSERT_EQ(again.Close(), 0);
  EXPECT_EQ(c.SetOwner("Keeper", kOwnerRequiredEncrypt), 0);
}

TEST(ServerOwner, ASealedRecordChangedOnTheServerReadsAsDamageNotAsData) {
  MOLDAR_NEED_PG();
  const std::string path = NewPeople("pg:people tampered");
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  ASSERT_EQ(c.SetOwner("Keeper", kOwnerRequiredEncrypt), 0);
  ASSERT_EQ(c.Close(), 0);
  PgCluster& pg = PgCluster::Get();
  const int id =
      std::atoi(pg.Psql("SELECT id FROM moldar_files WHERE name = convert_to('people tampered', 'UTF8')").c_str());
  int rc = 0;
  const std::string out =
      pg.Psql("UPDATE moldar_f" + std::to_string(id) +
                  " SET rec = set_byte(rec, 29, get_byte(rec, 29) # 1) WHERE k0 = (SELECT k0 FROM moldar_f" +
                  std::to_string(id) + " ORDER BY k0 LIMIT 1)",
              &rc);
  ASSERT_EQ(rc, 0) << out;
  ASSERT_EQ(c.OpenAs(path, "Keeper"), 0);
  EXPECT_EQ(c.Get(RM_OP_GET_FIRST, 0), RM_STATUS_IO_ERROR);
  EXPECT_EQ(c.Get(RM_OP_GET_LAST, 0), 0);  // the others read
}

// Order labels, without a server.

TEST(OrderLabels, EveryNewLabelFallsStrictlyBetweenItsNeighbours) {
  std::mt19937 rng(7);
  std::set<std::string> labels;
  for (int i = 0; i < 5000; ++i) {
    // Mostly at random places; runs at the ends and in one tight spot.
    const int how = i % 10;
    const std::string* lo = nullptr;
    const std::string* hi = nullptr;
    if (!labels.empty()) {
      auto it = labels.begin();
      if (how == 0) {
        hi = &*labels.begin();
      } else if (how == 1) {
        lo = &*labels.rbegin();
      } else if (how == 2) {
        std::advance(it, labels.size() / 2);
        hi = &*it;
        if (it != labels.begin()) lo = &*std::prev(it);
      } else {
        std::advance(it, rng() % labels.size());
        lo = &*it;
        if (std::next(it) != labels.end()) hi = &*std::next(it);
      }
    }
    const std::string label = LabelBetween(lo, hi);
    ASSERT_FALSE(label.empty());
    ASSERT_NE(label.back(), '\0') << "a label ends in a zero byte";
    if (lo) {
      ASSERT_LT(*lo, label);
    }
    if (hi) {
      ASSERT_LT(label, *hi);
    }
    ASSERT_TRUE(labels.insert(label).second);
    ASSERT_LE(label.size(), 64u) << "labels grow past reason at " << i;
  }
}

TEST(OrderLabels, ValuesAddedInOrderKeepShortLabels) {
  std::string last = LabelBetween(nullptr, nullptr);
  std::string first = last;
  for (int i = 0; i < 10000; ++i) {
    const std::string up = LabelBetween(&last, nullptr);
    const std::string down = LabelBetween(nullptr, &first);
    ASSERT_LT(last, up);
    ASSERT_LT(down, first);
    ASSERT_EQ(up.size(), 9u);
    ASSERT_EQ(down.size(), 9u);
    last = up;
    first = down;
  }
}

}  // namespace
}  // namespace moldar::engine::testing
