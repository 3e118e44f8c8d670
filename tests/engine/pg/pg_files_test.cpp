// pg: files through the public call: the same calls on a local file and on
// a pg: file give the same statuses, records, key values and lengths; file
// names of any characters never change what the SQL does; owners; Stop
// and Reset; Create and Open statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>
#include <sstream>

#include "pg_test_support.h"
#include "support/child_process.h"

namespace moldar::engine::testing {
namespace {

constexpr uint16_t kLength = 24;

// Record: key 0 a unique integer (not modifiable), key 1 an 8-byte string
// with duplicates, modifiable, null when blank; key 2 Auto Increment.
std::vector<uint8_t> Row3(int32_t id, const std::string& text, int32_t counter = 0) {
  std::vector<uint8_t> r(kLength, 0);
  std::memcpy(r.data(), &id, 4);
  std::string t = text;
  t.resize(8, ' ');
  std::memcpy(r.data() + 4, t.data(), 8);
  std::memcpy(r.data() + 12, &counter, 4);
  // Bytes 16 to 23 become the letters q to x. They are in no key, so they show whether the rest of
  // a record comes back whole.
  for (int i = 16; i < kLength; ++i) r[static_cast<size_t>(i)] = static_cast<uint8_t>('a' + i);
  return r;
}

FileLayout Layout() {
  // Segments count bytes from 1: position 5 with length 8 is bytes 4 to 11, where Row3 puts its
  // text. The null value is a blank because Row3 pads with blanks, so an empty text is a null key.
  FileLayout s(kLength, 1024);
  s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  s.Key({{5, 8, kExt | RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE | RM_KEY_NULL, RM_TYPE_STRING, ' '}});
  s.Key({{13, 4, kExt, RM_TYPE_AUTO_INCREMENT}});
  return s;
}

std::string Hex(const std::vector<uint8_t>& b, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n && i < b.size(); ++i) {
    out += d[b[i] >> 4];
    out += d[b[i] & 15];
  }
  return out;
}

// Runs the same calls on one file and writes down what each gave back.
// Record addresses differ between the storages: they are written down by
// the order in which they were first seen.
class Script {
 public:
  explicit Script(const std::string& path) : path_(path) {}

  std::vector<std::string> Run() {
    FileLayout layout = Layout();
    Note("create", CreateFile(path_, layout, RM_CREATE_REPLACE));
    FileLayout again = Layout();
    Note("create again", CreateFile(path_, again, RM_CREATE_NO_REPLACE));
    Note("open", c_.Open(path_));
    // The order of the inserts matters to the Direct calls further down, which name records by the
    // order of their addresses. With the duplicate refused, ids 1, 2, 3, 4 and 5 take the numbers
    // #0 to #4; a new insert among them would shift the rest.
    Note("insert 1", c_.Insert(Row3(1, "bb")), true);
    Note("insert 2", c_.Insert(Row3(2, "aa"), 1), true);
    Note("insert duplicate", c_.Insert(Row3(1, "cc")), true);
    Note("insert 3", c_.Insert(Row3(3, "aa", 7), 2), true);
    Note("insert null key", c_.Insert(Row3(4, "")), true);
    Note("insert 5", c_.Insert(Row3(5, "ab")), true);
    Note("insert short", c_.Insert(std::vector<uint8_t>(kLength - 1, 1)));
    Note("insert long", c_.Insert(std::vector<uint8_t>(kLength + 1, 1)));
    // The file has keys 0 to 2, so key number 3 names none.
    Note("insert key number", c_.Insert(Row3(9, "x"), 3));
    {
      std::vector<uint8_t> data = Row3(9, "x");
      uint16_t len = kLength;
      uint8_t key[2];
      // Key 1 is 8 bytes long and the buffer offers 2. The call goes past Client so that the
      // length can be chosen here.
      Note("insert short key buffer", RecordManagerCall(RM_OP_INSERT, c_.block, data.data(), &len, key, 2, 1));
    }
    Stat("stat");
    // Along key 1: ties in insertion order, the null key left out.
    Get("equal aa", RM_OP_GET_EQUAL, 1, "aa");
    // Key 1 runs through ids 2 and 3 (aa), 5 (ab) and 1 (bb). Get Equal stood on 2, so three calls
    // reach 3, 5 and 1, and the fourth runs off the end.
    Get("next", RM_OP_GET_NEXT, 1);
    Get("next", RM_OP_GET_NEXT, 1);
    Get("next", RM_OP_GET_NEXT, 1);
    Get("next at end", RM_OP_GET_NEXT, 1);
    // The position was set along key 1, and this asks for the next record along key 0.
    Get("other key", RM_OP_GET_NEXT, 0);
    Get("previous", RM_OP_GET_PREVIOUS, 1);
    Get("greater aa", RM_OP_GET_GREATER, 1, "aa");
    Get("greater or equal ab", RM_OP_GET_GREATER_OR_EQUAL, 1, "ab");
    Get("less ab", RM_OP_GET_LESS, 1, "ab");
    Get("less or equal ab", RM_OP_GET_LESS_OR_EQUAL, 1, "ab");
    Get("less aa", RM_OP_GET_LESS, 1, "aa");
    Get("equal zz", RM_OP_GET_EQUAL, 1, "zz");
    Get("first", RM_OP_GET_FIRST, 1);
    Get("last", RM_OP_GET_LAST, 1);
    Get("last key 2", RM_OP_GET_LAST, 2);
    Get("key number", RM_OP_GET_FIRST, 3);
    {
      std::vector<uint8_t> data(10);
      uint16_t len = 10;
      uint8_t key[8] = {};
      // The record has 24 bytes and the buffer room for 10. Both the bytes and the length handed
      // back go into the log, so the two storages must agree on each.
      const int16_t s = RecordManagerCall(RM_OP_GET_FIRST, c_.block, data.data(), &len, key, 8, 0);
      Note("short data buffer", s, false, Hex(data, len) + " len " + std::to_string(len));
    }
    // Changes.
    Get("equal 2", RM_OP_GET_EQUAL, 0, Key0(2));
    // Changes id 2 to 20 in a key without the modifiable flag. The update after it keeps the id
    // and moves only the text, from aa to ac, in a key that has the flag.
    Note("update key 0", c_.Update(Row3(20, "aa", 2)));
    Note("update key 1", c_.Update(Row3(2, "ac", 2), 1), true);
    Get("next after update", RM_OP_GET_NEXT, 1);
    Note("update counter to 0", c_.Update(Row3(5, "ab", 0), 2), true);
    Position("position");
    Note("delete", c_.Delete());
    Position("position after delete");
    // The delete has taken the current record away, so this update has nothing to work on; the log
    // holds the status for that.
    Note("update after delete", c_.Update(Row3(5, "ab")));
    Get("previous after delete", RM_OP_GET_PREVIOUS, 2);
    // Physical order.
    Get("step first", RM_OP_STEP_FIRST, 0);
    Get("step next", RM_OP_STEP_NEXT, 0);
    Get("step next", RM_OP_STEP_NEXT, 0);
    // A step moves in physical order and follows no key, so this asks for a next record with no
    // key position behind it.
    Get("next after step", RM_OP_GET_NEXT, 0);
    Get("step last", RM_OP_STEP_LAST, 0);
    Get("step previous", RM_OP_STEP_PREVIOUS, 0);
    Get("step next", RM_OP_STEP_NEXT, 0);
    Get("step at end", RM_OP_STEP_NEXT, 0);
    // Get Direct by an address seen before.
    Direct("direct first", 0, 1);
    Get("next after direct", RM_OP_GET_NEXT, 1);
    Direct("direct null key", 3, 1);
    Get("next on null key", RM_OP_GET_NEXT, 1);
    Direct("direct no key", 1, -1);
    Direct("direct deleted", 4, 0);
    Note("unlock none", Unlock(c_, -1, 12345));
    // Transactions.
    Note("begin", Transaction(RM_OP_BEGIN_TRANSACTION));
    Note("begin again", Transaction(RM_OP_BEGIN_TRANSACTION));
    Note("insert in transaction", c_.Insert(Row3(30, "t")), true, "", false);
    Note("abort", Transaction(RM_OP_ABORT_TRANSACTION));
    Get("aborted insert", RM_OP_GET_EQUAL, 0, Key0(30));
    // The abort has already ended the transaction, so this call finds none open.
    Note("end without", Transaction(RM_OP_END_TRANSACTION));
    Note("begin", Transaction(RM_OP_BEGIN_TRANSACTION));
    Note("insert in transaction", c_.Insert(Row3(31, "t")), true, "", false);
    Note("end", Transaction(RM_OP_END_TRANSACTION));
    Get("ended insert", RM_OP_GET_EQUAL, 0, Key0(31), false);
    Stat("stat at the end");
    Note("close", c_.Close());
    Note("close again", c_.Close());
    // The mode belongs to this open: the insert that follows is tried against it, while the read
    // after that shows the handle is otherwise usable.
    Note("open read only", c_.Open(path_, RM_MODE_READ_ONLY));
    Note("insert read only", c_.Insert(Row3(40, "r")));
    Get("read only reads", RM_OP_GET_FIRST, 0);
    Note("close", c_.Close());
    return log_;
  }

 private:
  // The integer's bytes as they lie in memory, the same form Row3 copies into the record.
  static std::string Key0(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

  // with_record: the record handed back, and where it went unless the
  // storage chooses that (a local file reuses a deleted record's place).
  void Note(const std::string& what, int16_t s, bool with_record = false, const std::string& more = "",
            bool where = true) {
    std::ostringstream o;
    o << what << ": " << s;
    if (with_record && s == 0) {
      o << " record " << Hex(std::vector<uint8_t>(c_.data.begin(), c_.data.begin() + c_.length), c_.length);
      // With where false the address is not passed to Name either, so a place the storages choose
      // differently cannot shift the numbers given later.
      if (where) {
        uint32_t a = 0;
        c_.Position(&a);
        o << " at " << Name(a);
      }
    }
    o << more;
    log_.push_back(o.str());
  }
  // Addresses 900, 40 and 900 would give #0, #1 and #0. A call can add to the list, so both runs
  // must ask in the same order for their numbers to mean the same record.
  std::string Name(uint32_t address) {
    auto it = std::find(addresses_.begin(), addresses_.end(), address);
    if (it == addresses_.end()) {
      addresses_.push_back(address);
      return "#" + std::to_string(addresses_.size() - 1);
    }
    return "#" + std::to_string(it - addresses_.begin());
  }
  void Get(const std::string& what, int op, int16_t key, const std::string& value = "", bool where = true) {
    std::vector<uint8_t> probe(value.begin(), value.end());
    // Pads the probe with blanks to the full 8 bytes, as Row3 does with the stored text; "aa"
    // would otherwise be a 2-byte key value.
    if (key == 1) probe.resize(8, ' ');
    const int16_t s = c_.Get(static_cast<int16_t>(op), key, probe);
    std::string more;
    if (s == 0) {
      uint32_t a = 0;
      c_.Position(&a);
      more = " got " + Hex(c_.got, c_.got.size());
      if (where) more += " at " + Name(a);
      // Step calls follow no key, so the key buffer is written down only for operations numbered
      // below Step Next. Key 1 takes 8 bytes, the two integer keys 4.
      if (op < RM_OP_STEP_NEXT && key >= 0 && key < 3) more += " key " + Hex(c_.key, key == 1 ? 8 : 4);
    }
    Note(what, s, false, more);
  }
  void Position(const std::string& what) {
    uint32_t a = 0;
    const int16_t s = c_.Position(&a);
    Note(what, s, false, s == 0 ? " at " + Name(a) : "");
  }
  void Direct(const std::string& what, size_t seen, int16_t key) {
    // An index beyond the addresses seen becomes a made-up address. The script then goes on to its
    // end, and the difference shows as a line in the log.
    const uint32_t a = seen < addresses_.size() ? addresses_[seen] : 7777777;
    const int16_t s = c_.Direct(a, key);
    Note(what, s, false, s == 0 ? " got " + Hex(c_.got, c_.got.size()) : "");
  }
  void Stat(const std::string& what) {
    std::vector<uint8_t> definition;
    const int16_t s = c_.Stat(&definition);
    // Unused pages (bytes 14 and 15) belong to the local storage alone.
    if (definition.size() > 15) definition[14] = definition[15] = 0;
    Note(what, s, false, " " + Hex(definition, definition.size()));
  }

  std::string path_;
  Client c_;
  std::vector<std::string> log_;
  std::vector<uint32_t> addresses_;
};

TEST(ServerFiles, TheSameCallsGiveWhatTheyGiveOnALocalFile) {
  MOLDAR_NEED_PG();
  TempDir dir;
  const std::vector<std::string> local = Script(dir.File("same.dat")).Run();
  const std::vector<std::string> server = Script("pg:same.dat").Run();
  // The loop reads both logs by one index, so unequal lengths have to end the test first.
  ASSERT_EQ(local.size(), server.size());
  for (size_t i = 0; i < local.size(); ++i) EXPECT_EQ(server[i], local[i]) << "call " << i;
}

TEST(ServerFiles, NamesOfAnyCharactersNeverChangeTheSql) {
  MOLDAR_NEED_PG();
  // The name ending in "code" is written as two literals because a hex escape takes in every hex
  // digit after it, and c is one. The last name holds the byte 0xff, which valid UTF-8 never
  // contains.
  const std::vector<std::string> names = {
      "plain",
      "dots.and spaces",
      "it's",
      "a \"quoted\" name",
      "x'); DROP TABLE moldar_files; --",
      "moldar_files",
      "back\\slash $1 %s",
      "\xc3\xbcn\xc3\xaf"
      "code",
      std::string("\xff\xfe raw bytes"),
  };
  // An error text from psql reads as 0, so a table that does not exist yet counts as empty. Had
  // one of the names dropped the table, the count at the end would fall short of the nine files
  // added.
  const auto files = [] { return std::atoi(PgCluster::Get().Psql("SELECT count(*) FROM moldar_files").c_str()); };
  const int before = files();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path = "pg:" + names[i];
    SCOPED_TRACE(names[i]);
    FileLayout s(16, 1024);
    s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
    // Created without replace, so two names that ended up as one file would fail here instead of
    // the second quietly taking over the first.
    ASSERT_EQ(CreateFile(path, s, RM_CREATE_NO_REPLACE), 0);
    Client c;
    ASSERT_EQ(c.Open(path), 0);
    ASSERT_EQ(c.Insert(Rec(static_cast<int32_t>(i))), 0);
    ASSERT_EQ(c.Close(), 0);
  }
  // Every name names its own file, holding its own record only.
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    Client c;
    ASSERT_EQ(c.Open("pg:" + names[i]), 0);
    ASSERT_EQ(c.Get(RM_OP_GET_FIRST, 0), 0);
    int32_t id;
    std::memcpy(&id, c.got.data(), 4);
    EXPECT_EQ(id, static_cast<int32_t>(i));
    // The end of the file right after the first record shows that no other name's insert landed in
    // this file.
    EXPECT_EQ(c.Get(RM_OP_GET_NEXT, 0), RM_STATUS_END_OF_FILE);
  }
  EXPECT_EQ(files(), before + static_cast<int>(names.size()));
  Client c;
  EXPECT_EQ(c.Open("pg:no such file"), RM_STATUS_FILE_NOT_FOUND);
}

TEST(ServerFiles, TheOwnerIsAVerifierNeverTheName) {
  MOLDAR_NEED_PG();
  const std::string path = NewFile("pg:owned", 3);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  // The owner name travels in the data buffer, its length without an ending zero, and the mode in
  // the key number argument.
  auto set_owner = [&](const char* name, int16_t mode) {
    uint16_t len = static_cast<uint16_t>(std::strlen(name));
    std::vector<uint8_t> data(name, name + len);
    return RecordManagerCall(RM_OP_SET_OWNER, c.block, data.data(), &len, nullptr, 0, mode);
  };
  ASSERT_EQ(set_owner("Secret1", 1), 0);
  EXPECT_EQ(set_owner("Secret1", 1), RM_STATUS_OWNER_ALREADY_SET);
  ASSERT_EQ(c.Close(), 0);
  const std::string stored = PgCluster::Get().Psql("SELECT encode(definition, 'hex') FROM moldar_files");
  // The digits are the ASCII codes of Secret1 in hex, the form in which the query prints the
  // definition.
  EXPECT_EQ(stored.find("53656372657431"), std::string::npos) << "the owner name is stored";
  // An open takes the file name in the key buffer, with its ending zero, and the owner in the data
  // buffer. The data includes the owner's zero, but the length does not: Secret1 gives 8 bytes and
  // a length of 7.
  auto open_with = [&](Client& client, const char* owner) {
    std::vector<uint8_t> name(path.begin(), path.end());
    name.push_back(0);
    uint16_t len = static_cast<uint16_t>(std::strlen(owner));
    std::vector<uint8_t> data(owner, owner + len + 1);
    return RecordManagerCall(RM_OP_OPEN, client.block, data.data(), &len, name.data(),
                             static_cast<uint8_t>(name.size()), 0);
  };
  // Without the owner: reading only (mode 1); a wrong owner: 51.
  Client reader;
  ASSERT_EQ(reader.Open(path), 0);
  EXPECT_EQ(reader.Get(RM_OP_GET_FIRST, 0), 0);
  EXPECT_EQ(reader.Insert(Rec(10)), RM_STATUS_ACCESS_DENIED);
  Client wrong;
  EXPECT_EQ(open_with(wrong, "Secret2"), RM_STATUS_INVALID_OWNER);
  Client owner;
  ASSERT_EQ(open_with(owner, "Secret1"), 0);
  // The key buffer has length 0, so even the owner's insert is refused. That status, and not the
  // access one the reader got, shows the owner was accepted.
  EXPECT_EQ(RecordManagerCall(RM_OP_INSERT, owner.block, Rec(10).data(), &owner.length, owner.key.data(), 0, 0),
            RM_STATUS_KEY_BUFFER_TOO_SHORT);
  // open_with fills in only the block, so the key buffer gets its room here before Client's own
  // Insert is used.
  owner.key.resize(255);
  EXPECT_EQ(owner.Insert(Rec(10)), 0);
  uint16_t len = 0;
  // The reader opened without the owner and may not take the owner away; the same call through the
  // owner's handle does.
  EXPECT_EQ(RecordManagerCall(RM_OP_CLEAR_OWNER, reader.block, nullptr, &len, nullptr, 0, 0), RM_STATUS_ACCESS_DENIED);
  ASSERT_EQ(RecordManagerCall(RM_OP_CLEAR_OWNER, owner.block, nullptr, &len, nullptr, 0, 0), 0);
  ASSERT_EQ(owner.Close(), 0);
  ASSERT_EQ(reader.Close(), 0);
  Client anyone;
  ASSERT_EQ(anyone.Open(path), 0);
  EXPECT_EQ(anyone.Insert(Rec(11)), 0);
}

TEST(ServerFiles, ResetClosesTheirHandlesAndBlocksStayTheirs) {
  MOLDAR_NEED_PG();
  const std::string path = NewFile("pg:reset", 2);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  EXPECT_EQ(c.Open(path), RM_STATUS_OPERATION_NOT_ALLOWED);  // over a block that names an open handle
  uint8_t version[5];
  uint16_t len = 5;
  ASSERT_EQ(RecordManagerCall(RM_OP_VERSION, nullptr, version, &len, nullptr, 0, 0), 0);
  uint8_t block[128] = {};
  len = 0;
  // The reset is sent with an empty block, not with c's, yet c's handle is closed afterwards.
  ASSERT_EQ(RecordManagerCall(RM_OP_RESET, block, nullptr, &len, nullptr, 0, 0), 0);
  EXPECT_EQ(c.Get(RM_OP_GET_FIRST, 0), RM_STATUS_FILE_NOT_OPEN);
  // A forged block naming a server handle is refused as any other.
  uint8_t forged[128];
  std::memcpy(forged, c.block, 128);
  forged[7] ^= 0x40;
  len = 0;
  EXPECT_EQ(RecordManagerCall(RM_OP_GET_FIRST, forged, nullptr, &len, nullptr, 0, 0), RM_STATUS_FILE_NOT_OPEN);
  // The same open over this block was refused at the start of the test; the reset has closed the
  // handle the block named.
  ASSERT_EQ(c.Open(path), 0);
  EXPECT_EQ(Count(c), 2);
  // Create may not replace a file this process has open; once closed it may.
  FileLayout s(16, 1024);
  s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  EXPECT_EQ(CreateFile(path, s, RM_CREATE_REPLACE), RM_STATUS_FILE_IN_USE);
  ASSERT_EQ(c.Close(), 0);
  // Not inside a transaction: the file is made in a transaction of its own.
  ASSERT_EQ(Transaction(RM_OP_BEGIN_TRANSACTION), 0);
  EXPECT_EQ(CreateFile(path, s, RM_CREATE_REPLACE), RM_STATUS_OPERATION_NOT_ALLOWED);
  ASSERT_EQ(Transaction(RM_OP_END_TRANSACTION), 0);
  ASSERT_EQ(c.Open(path), 0);
  // Two records are still there, so neither refused create touched the file. The count of 0 at the
  // end shows that the last one did replace it.
  EXPECT_EQ(Count(c), 2);
  ASSERT_EQ(c.Close(), 0);
  ASSERT_EQ(CreateFile(path, s, RM_CREATE_REPLACE), 0);
  ASSERT_EQ(c.Open(path), 0);
  EXPECT_EQ(Count(c), 0);
}

}  // namespace
}  // namespace moldar::engine::testing

namespace moldar::engine::testing {
namespace {

// The segments of the new index go in the data buffer, and their size is the data length.
int16_t AddIndex(Client& c, std::vector<uint8_t> specs) {
  uint16_t len = static_cast<uint16_t>(specs.size());
  uint8_t k[16] = {};
  return RecordManagerCall(RM_OP_CREATE_SUPPLEMENTAL_INDEX, c.block, specs.data(), &len, k, sizeof k, 0);
}

// The index to drop is named by the key number; the data length is 0, so one scratch buffer serves
// for both pointers.
int16_t DropIndex(Client& c, int16_t k) {
  uint8_t scratch[16] = {};
  uint16_t len = 0;
  return RecordManagerCall(RM_OP_DROP_SUPPLEMENTAL_INDEX, c.block, scratch, &len, scratch, sizeof scratch, k);
}

// Supplemental indexes added, used, refused and dropped: what each call
// gave, and every key path as ids.
std::vector<std::string> SupplementalScript(const std::string& path) {
  std::vector<std::string> log;
  auto walks = [&](Client& c, const std::string& what) {
    // Goes one key number past the most indexes the file ever has here. A number with no index
    // ends its line at once with a status, so the log also shows how many there are. Ids stay
    // below 256, so the first byte of a record is its whole id.
    for (int16_t k = 0; k < 4; ++k) {
      std::string line = what + " key " + std::to_string(k) + ":";
      int16_t s = c.Get(RM_OP_GET_FIRST, k);
      for (; s == 0; s = c.Get(RM_OP_GET_NEXT, k)) line += " " + std::to_string(c.got[0]);
      log.push_back(line + " (" + std::to_string(s) + ")");
    }
    std::vector<uint8_t> stat;
    const int16_t s = c.Stat(&stat);
    if (stat.size() > 15) stat[14] = stat[15] = 0;
    log.push_back(what + " stat " + std::to_string(s) + " " + Hex(stat, stat.size()));
  };
  auto record = [](int id, const std::string& group, const std::string& unique) {
    // Filled with zeros, not blanks: an empty group is then all zero bytes, which matches the null
    // value 0 of the group segment.
    std::vector<uint8_t> r(kLength, 0);
    r[0] = static_cast<uint8_t>(id);
    std::memcpy(r.data() + 4, group.data(), std::min<size_t>(8, group.size()));
    std::memcpy(r.data() + 12, unique.data(), std::min<size_t>(8, unique.size()));
    return r;
  };
  FileLayout s(kLength, 1024);
  s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  log.push_back("create " + std::to_string(CreateFile(path, s, RM_CREATE_REPLACE)));
  Client c;
  log.push_back("open " + std::to_string(c.Open(path)));
  for (int i = 0; i < 40; ++i) {
    // Ids 8, 17, 26 and 35 get no group, and the ten ids divisible by 4 share the text "same".
    // Those repeats are what the first attempt at a unique index meets.
    c.Insert(record(i, i % 9 == 8 ? "" : "g" + std::to_string(i % 5), i % 4 == 0 ? "same" : "u" + std::to_string(i)));
  }
  const Segment group = {5, 8, kExt | RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE | RM_KEY_NULL, RM_TYPE_STRING, 0};
  const Segment unique = {13, 8, kExt | RM_KEY_MODIFIABLE, RM_TYPE_STRING};
  log.push_back("add group " + std::to_string(AddIndex(c, SegmentSpecs({group}))));
  log.push_back("add unique over repeats " + std::to_string(AddIndex(c, SegmentSpecs({unique}))));
  // Position 20 with length 8 would reach byte 27 of a 24-byte record.
  log.push_back("add outside the record " + std::to_string(AddIndex(c, SegmentSpecs({{20, 8, kExt, RM_TYPE_STRING}}))));
  walks(c, "with group");
  // An update keeps its group: the record goes behind its equals.
  c.Get(RM_OP_GET_EQUAL, 0, Int4(3));
  log.push_back("update same group " + std::to_string(c.Update(record(3, "g3", "u3"))));
  // Id 10 was inserted with group g0 (10 % 5), so this moves it to g4 and leaves its unique text
  // u10 alone.
  c.Get(RM_OP_GET_EQUAL, 0, Int4(10));
  log.push_back("update other group " + std::to_string(c.Update(record(10, "g4", "u10"))));
  c.Get(RM_OP_GET_EQUAL, 0, Int4(8));
  log.push_back("delete " + std::to_string(c.Delete()));
  // Gives the records that shared "same" texts of their own, w0, w4 and so on, so that the unique
  // index can be built next. Id 8 is already deleted.
  for (int i = 0; i < 40; i += 4) {
    c.Get(RM_OP_GET_EQUAL, 0, Int4(i));
    c.Update(record(i, "g" + std::to_string(i % 5), "w" + std::to_string(i)));
  }
  log.push_back("add unique " + std::to_string(AddIndex(c, SegmentSpecs({unique}))));
  // Id 50 is new and groups may repeat, so only the text u5, which id 5 holds, stands in the way.
  log.push_back("insert repeat " + std::to_string(c.Insert(record(50, "g1", "u5"))));
  log.push_back("insert new " + std::to_string(c.Insert(record(51, "g1", "v51"), 2)));
  walks(c, "with both");
  // Key 0 was made with the file and not by AddIndex. The group index is still dropped as number 1
  // after this, so the numbers must not have moved.
  log.push_back("drop key 0 " + std::to_string(DropIndex(c, 0)));
  log.push_back("drop group " + std::to_string(DropIndex(c, 1)));
  walks(c, "unique moved down");
  // With the group index gone the unique one has moved from number 2 to 1, and this insert asks
  // for its key value under the new number.
  log.push_back("insert after drop " + std::to_string(c.Insert(record(52, "g1", "v52"), 1)));
  log.push_back("close " + std::to_string(c.Close()));
  log.push_back("open " + std::to_string(c.Open(path)));
  walks(c, "reopened");
  return log;
}

TEST(ServerFiles, SupplementalIndexesGiveWhatTheyGiveOnALocalFile) {
  MOLDAR_NEED_PG();
  TempDir dir;
  const std::vector<std::string> local = SupplementalScript(dir.File("supplemental.dat"));
  const std::vector<std::string> server = SupplementalScript("pg:supplemental");
  ASSERT_EQ(local.size(), server.size());
  for (size_t i = 0; i < local.size(); ++i) EXPECT_EQ(server[i], local[i]) << "line " << i;
  if (std::getenv("MOLDAR_ENGINE_TEST_VERBOSE")) {
    for (const std::string& line : local) std::printf("%s\n", line.c_str());
  }
  // Not while another process has the file open: its definition would change under it.
  Client mine;
  ASSERT_EQ(mine.Open("pg:supplemental"), 0);
  const pid_t child = test_support::ForkChild([] {
    Client c;
    if (c.Open("pg:supplemental") != 0) return 1;
    // Key 1 exists, so the refusal can only come from the parent's open handle. The child ends
    // with 1 when it cannot open the file and with 2 when the drop gives another status.
    return DropIndex(c, 1) == RM_STATUS_FILE_IN_USE ? 0 : 2;
  });
  EXPECT_EQ(test_support::WaitForChild(child), 0);
}

}  // namespace
}  // namespace moldar::engine::testing
