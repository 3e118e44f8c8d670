/*
 * Keeps record files in PostgreSQL: a catalog row describes each file, a table holds its records,
 * and every key has a value column and a column that orders equal values. Call checks the handle
 * and routes the operation; reads go through FetchRows and Deliver, which set the handle's
 * position, while updates and deletes check the record's stamp and lock in the statement that
 * changes it. Advisory locks stand for open files, locked records and work that must be done one
 * process at a time. What depends on a session is compared with the connection's generation before
 * it is relied on. Encrypted files store sealed records, with labels in place of key values.
 */
#include "engine/pg/pg_files.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "engine/byte_io.h"
#include "engine/engine.h"
#include "engine/owner_key.h"
#include "engine/supplemental_index.h"

namespace moldar::engine::pg {

namespace {

constexpr char kCatalog[] = "moldar_files";
// Advisory lock of the catalog while files are created and dropped (the
// one-number key space, which the two-number one of the files never meets).
constexpr int64_t kCatalogLock = 0x4D4C4452'00000001;
// Auto Increment values of a file: this plus the file's id.
constexpr int64_t kAutoIncrementLock = 0x4D4C4452'00010000;
// New labels of a file: this plus the file's id.
constexpr int64_t kLabelLock = 0x4D4C4452'00020000;
// Most rows a scan reads ahead at once. It equals 4 << 6, the size reached when a batch's run
// count is at its cap of 6.
constexpr int kMaxBatch = 256;

// What FetchRows is asked for. The first nine go along a key's columns, the others by record
// address. The number becomes part of the statement's name.
enum Kind {
  kFirst,
  kLast,
  kEqual,
  kGreaterOrEqual,
  kGreater,
  kLess,
  kLessOrEqual,
  kNext,
  kPrevious,
  kStepFirst,
  kStepLast,
  kStepNext,
  kStepPrevious,
  kById,
};

}  // namespace

// A statement and its parameters, built together: every value appended
// takes the next parameter number, so text and values cannot part. The
// name only tells the statement apart in the server's views.
class Statement {
 public:
  explicit Statement(std::string name) : name_(std::move(name)) {}
  Statement& operator<<(std::string_view text) {
    sql_ += text;
    return *this;
  }
  Statement& Int4(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    std::string s(4, '\0');
    // Binary parameters go out with the highest byte first: 258 becomes 00 00 01 02. The unsigned
    // copy keeps the shifts well defined for negative values.
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(u >> (24 - 8 * i));
    return Add(std::move(s), "int4");
  }
  Statement& Int8(int64_t v) {
    const auto u = static_cast<uint64_t>(v);
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[static_cast<size_t>(i)] = static_cast<char>(u >> (56 - 8 * i));
    return Add(std::move(s), "int8");
  }
  Statement& Bool(bool v) { return Add(std::string(1, v ? '\1' : '\0'), "bool"); }
  Statement& Bytes(std::string_view v) { return Add(std::string(v), "bytea"); }
  // SQL NULL when v is null.
  Statement& Bytes(const std::string* v) {
    if (v) return Bytes(std::string_view(*v));
    // A NULL still takes an entry here, so that values_ and nulls_ stay equally long and Last()
    // remains the number of the newest parameter.
    values_.emplace_back();
    nulls_.push_back(true);
    return Mark("bytea");
  }
  // The parameter number n again.
  Statement& Ref(int n, const char* type) {
    // The cast is what tells the server the parameter's type, as the connection sends no types
    // when it prepares the statement.
    sql_ += "$" + std::to_string(n) + "::" + type;
    return *this;
  }
  int Last() const { return static_cast<int>(values_.size()); }
  const std::string& Name() const { return name_; }
  const std::string& Sql() const { return sql_; }
  // The parameters point into values_, so the Statement must outlive the call that sends them. An
  // SQL NULL is taken from nulls_, because its entry in values_ looks like an empty value.
  std::vector<Param> Params() const {
    std::vector<Param> p;
    for (size_t i = 0; i < values_.size(); ++i) {
      p.push_back(nulls_[i] ? Param::Null() : Param::Bytes(values_[i].data(), values_[i].size()));
    }
    return p;
  }

 private:
  Statement& Add(std::string v, const char* type) {
    values_.push_back(std::move(v));
    nulls_.push_back(false);
    return Mark(type);
  }
  Statement& Mark(const char* type) { return Ref(Last(), type); }
  std::string name_, sql_;
  std::deque<std::string> values_;
  std::vector<bool> nulls_;
};

// Values as they are appended to a statement: st << "id = " << Int8Param{id}.
struct Int4Param {
  int32_t v;
};
struct Int8Param {
  int64_t v;
};
struct BoolParam {
  bool v;
};
// Holds a view and no copy: the bytes must last until the operator below has appended them, which
// copies them into the statement. A temporary string in the same expression lives long enough.
struct BytesParam {
  explicit BytesParam(std::string_view s) : v(s) {}
  explicit BytesParam(const std::string* s) : v(s ? std::string_view(*s) : std::string_view()), null(s == nullptr) {}
  std::string_view v;
  bool null = false;  // SQL NULL
};
Statement& operator<<(Statement& st, Int4Param p) { return st.Int4(p.v); }
Statement& operator<<(Statement& st, Int8Param p) { return st.Int8(p.v); }
Statement& operator<<(Statement& st, BoolParam p) { return st.Bool(p.v); }
// The literal null chooses the overload that takes a pointer, a standard conversion being
// preferred to the one that makes a string_view, and so appends SQL NULL.
Statement& operator<<(Statement& st, const BytesParam& p) { return p.null ? st.Bytes(nullptr) : st.Bytes(p.v); }

namespace {

// A statement on one file's tables, named after the file.
Statement FileStatement(const OpenFile& f, const std::string& what) {
  return Statement("f" + std::to_string(f.id) + "_" + what);
}

// The second number of a record's advisory lock: its address.
int32_t LockKey(int64_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id)); }

std::string K(int k) { return "k" + std::to_string(k); }
std::string S(int k) { return "s" + std::to_string(k); }

// The index of key k: by value and insertion order when it has
// duplicates; by value alone, refusing a taken one, when not.
std::string KeyIndex(const std::string& table, int k, bool duplicates) {
  // The second column lets a scan pass from one duplicate to the next in index order, as FetchRows
  // sorts by both columns for such keys.
  return duplicates ? "CREATE INDEX ON " + table + " (" + K(k) + ", " + S(k) + ")"
                    : "CREATE UNIQUE INDEX ON " + table + " (" + K(k) + ")";
}

std::string_view View(const std::vector<uint8_t>& v) { return {reinterpret_cast<const char*>(v.data()), v.size()}; }
std::span<const uint8_t> Span(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Works out for each key the raw value, whether it counts as null and, if not, the encoding that
// the server compares byte by byte. A null key keeps an empty encoding; the writers look at the
// null flag and store SQL NULL for it.
void MakeValues(const FileDefinition& def, std::span<const uint8_t> rec, KeyValues* out) {
  const size_t n = def.keys.size();
  out->value.assign(n, {});
  out->enc.assign(n, {});
  out->null.assign(n, false);
  for (size_t k = 0; k < n; ++k) {
    const auto segs = def.KeySegments(static_cast<int>(k));
    ExtractKeyValue(segs, rec, &out->value[k]);
    out->null[k] = IsNullKey(segs, Span(out->value[k]));
    if (!out->null[k]) EncodeKey(segs, def.Collation(), Span(out->value[k]), &out->enc[k]);
  }
}

// Reads a signed number with the lowest byte first: FE FF with n = 2 gives 0xFFFE, and the sign
// fill makes it -2. n must be 1 to 8, because the top byte p[n - 1] is read and v holds eight
// bytes.
int64_t LoadSignedLe(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t{p[i]} << (8 * i);
  if (n < 8 && (p[n - 1] & 0x80)) v |= ~uint64_t{0} << (8 * n);
  return static_cast<int64_t>(v);
}

// Writes the low n bytes, lowest first: 300 in two bytes is 2C 01. Higher bytes are cut off, so
// the caller has to make sure that the value fits.
void StoreSignedLe(uint8_t* p, size_t n, int64_t value) {
  const auto v = static_cast<uint64_t>(value);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// ---------------------------------------------------------------------------
// Statements

Status PgFiles::Exec(const Statement& st, Result* out, bool wait_forever) {
  // The server's BEGIN goes out with the first statement that passes here or through Simple, so a
  // transaction that touches no server file costs no round trip.
  RM_TRY(EnterTransaction());
  std::string state;
  Status s = conn_.Exec(st.Name(), st.Sql(), st.Params(), out, &state, wait_forever);
  if (s != kOk) NoteFailure(s);
  return s;
}

Status PgFiles::Simple(const std::string& sql) {
  RM_TRY(EnterTransaction());
  std::string state;
  Status s = conn_.Simple(sql, &state);
  if (s != kOk) NoteFailure(s);
  return s;
}

// The first statement of a transaction begins it on the server; a
// transaction whose connection went is lost.
Status PgFiles::EnterTransaction() {
  if (!transaction_) return kOk;
  // A transaction lives only in the session that saw its BEGIN. When that session is gone the loss
  // is recorded and the statement is refused, since on a new session it would run and commit
  // alone.
  if (sql_transaction_) {
    if (conn_.Connected() && conn_.Generation() == transaction_generation_) return kOk;
    sql_transaction_ = false;
    transaction_lost_ = true;
    ForgetNewLabels();
    return RM_STATUS_IO_ERROR;
  }
  RM_TRY(conn_.Ensure());
  std::string state;
  // Sent through the connection itself: this class's Simple would call EnterTransaction again
  // before sql_transaction_ is set, without end.
  RM_TRY(conn_.Simple("BEGIN", &state));
  sql_transaction_ = true;
  transaction_generation_ = conn_.Generation();
  return kOk;
}

// A failed statement inside a transaction takes the server's transaction
// with it: it is rolled back, and the engine aborts the whole transaction.
void PgFiles::NoteFailure(Status) {
  // Outside a transaction a failed statement has nothing to take with it. The ROLLBACK below goes
  // only to the session that holds the transaction, and directly through conn_, so that its own
  // failure does not lead back here.
  if (!sql_transaction_) return;
  std::string state;
  if (conn_.Connected() && conn_.Generation() == transaction_generation_) conn_.Simple("ROLLBACK", &state);
  sql_transaction_ = false;
  transaction_lost_ = true;
  ForgetNewLabels();
}

Status PgFiles::BeginOwn(bool* own) {
  // One write may ask twice, first for Auto Increment values and then for labels. The second time
  // *own is already set and the same block goes on; inside the caller's transaction no block is
  // opened at all.
  if (transaction_ || *own) return kOk;
  RM_TRY(Simple("BEGIN"));
  *own = true;
  return kOk;
}

// Ends the block that BeginOwn opened, by s, and a failed COMMIT replaces a good s. Without a
// block of its own it hands s back untouched: the caller's transaction then decides later whether
// the new labels stay.
Status PgFiles::FinishOwn(bool own, Status s) {
  if (!own) return s;
  std::string state;
  const Status c = conn_.Simple(s == kOk ? "COMMIT" : "ROLLBACK", &state);
  if (s == kOk) s = c;
  if (s == kOk) {
    KeepNewLabels();
  } else {
    ForgetNewLabels();
  }
  return s;
}

Status PgFiles::EnsureCatalog() {
  RM_TRY(conn_.Ensure());
  // The look at the catalog is made once per session, and again after a reconnect, when the server
  // may be another one.
  if (catalog_generation_ == conn_.Generation()) return kOk;
  Result r;
  RM_TRY(Exec(Statement("catalog_exists") << "SELECT to_regclass('" << kCatalog << "') IS NOT NULL", &r));
  if (r.Rows() == 1 && r.Int(0, 0) == 0) {
    // Two processes making the catalog at once: the lock lets one make it.
    const bool own = !transaction_;
    if (own) RM_TRY(Simple("BEGIN"));
    Status s = Simple("SELECT pg_advisory_xact_lock(" + std::to_string(kCatalogLock) + ")");
    if (s == kOk) {
      // IF NOT EXISTS is needed although the table was just missed: the process that held the lock
      // before may have made it in the meantime.
      s = Simple(std::string("CREATE TABLE IF NOT EXISTS ") + kCatalog +
                 " (id serial PRIMARY KEY, name bytea NOT NULL UNIQUE, record_length int4 NOT NULL,"
                 " page_size int4 NOT NULL, file_flags int4 NOT NULL, segments int4 NOT NULL,"
                 " definition bytea NOT NULL, salt int8 NOT NULL)");
    }
    if (own) {
      std::string state;
      if (s == kOk) {
        s = conn_.Simple("COMMIT", &state);
      } else {
        conn_.Simple("ROLLBACK", &state);
      }
    }
    RM_TRY(s);
    // Made inside the caller's transaction, it exists once that commits:
    // looked for again until then.
    if (!own) return kOk;
  }
  catalog_generation_ = conn_.Generation();
  return kOk;
}

// Takes a session lock on (file id, 0), exclusive or shared as the file was opened, and remembers
// the session that holds it. Record locks use (file id, address) with addresses from 1, so 0 is
// free for this. After a reconnect the lock is asked for again; a refusal means that another
// process has the file open in a way that excludes this one.
Status PgFiles::Presence(OpenFile& f) {
  RM_TRY(conn_.Ensure());
  if (f.presence_generation == conn_.Generation()) return kOk;
  Result r;
  Statement st(f.exclusive ? "presence_x" : "presence_s");
  st << (f.exclusive ? "SELECT pg_try_advisory_lock(" : "SELECT pg_try_advisory_lock_shared(");
  RM_TRY(Exec(st.Int4(f.id) << ", 0)", &r));
  if (r.Rows() != 1 || r.Int(0, 0) == 0) return RM_STATUS_FILE_IN_USE;
  f.presence_generation = conn_.Generation();
  return kOk;
}

// Lets go of this process's presence on the file.
void PgFiles::EndPresence(OpenFile& f) {
  // A lock taken in an earlier session ended with it, so there is nothing to release on the
  // present one.
  if (f.presence_generation != conn_.Generation() || !conn_.Connected()) return;
  Result u;
  Statement st(f.exclusive ? "presence_x_end" : "presence_s_end");
  st << (f.exclusive ? "SELECT pg_advisory_unlock(" : "SELECT pg_advisory_unlock_shared(");
  Exec(st.Int4(f.id) << ", 0)", &u);
}

// Every handle's batch remembers this count from when it was read, so raising it makes the handles
// of this process read from the server again after a write.
void PgFiles::Changed(OpenFile& f) { ++f.changes; }

// ---------------------------------------------------------------------------
// Files

Status PgFiles::Create(const CallArgs& a, const std::string& full_name) {
  // The first three characters are cut off and the rest is the name in the catalog. The full name
  // must have at least three, or substr throws.
  const std::string name = full_name.substr(3);
  if (a.key_number != RM_CREATE_REPLACE && a.key_number != RM_CREATE_NO_REPLACE) return RM_STATUS_INVALID_OPERATION;
  if (a.data == nullptr || a.data_length == nullptr) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  FileDefinition def;
  uint16_t preallocate = 0;
  RM_TRY(ParseFileSpec(a.data, *a.data_length, &def, &preallocate));
  // A file is made whole in a transaction of its own, which cannot begin
  // inside the caller's.
  if (transaction_) return RM_STATUS_OPERATION_NOT_ALLOWED;
  RM_TRY(EnsureCatalog());
  // Open files of this process are looked for here, because the advisory lock tried below would
  // not show them: a session never conflicts with locks it holds itself.
  for (auto& [id, w] : files_) {
    auto f = w.lock();
    if (f && f->name == name) {
      if (a.key_number == RM_CREATE_NO_REPLACE) return RM_STATUS_FILE_EXISTS;
      return RM_STATUS_FILE_IN_USE;
    }
  }
  RM_TRY(Simple("BEGIN"));
  // Undoes the whole creation, tables included, as PostgreSQL rolls back DDL too. A missing
  // privilege is reported as a create error; other statuses pass unchanged.
  auto fail = [&](Status s) {
    std::string state;
    conn_.Simple("ROLLBACK", &state);
    return s == RM_STATUS_ACCESS_DENIED ? Status{RM_STATUS_CREATE_ERROR} : s;
  };
  Result r;
  // Held to the end of the transaction, so that two processes cannot both find the same name free
  // and go on to create it.
  Status s = Exec(Statement("catalog_lock") << "SELECT pg_advisory_xact_lock(" << Int8Param{kCatalogLock} << ")", &r);
  if (s != kOk) return fail(s);
  s = Exec(Statement("catalog_find") << "SELECT id FROM " << kCatalog << " WHERE name = " << BytesParam(name), &r);
  if (s != kOk) return fail(s);
  if (r.Rows() == 1) {
    if (a.key_number == RM_CREATE_NO_REPLACE) return fail(RM_STATUS_FILE_EXISTS);
    const auto old = static_cast<int32_t>(r.Int(0, 0));
    // Replaced only when no other process has it open.
    Result t;
    // This is the lock that Presence holds in each process that has the file open. If it is
    // granted, it also keeps others from opening the file until the replacement commits.
    s = Exec(Statement("catalog_unused") << "SELECT pg_try_advisory_xact_lock(" << Int4Param{old} << ", 0)", &t);
    if (s != kOk) return fail(s);
    if (t.Int(0, 0) == 0) return fail(RM_STATUS_FILE_IN_USE);
    const std::string table = "moldar_f" + std::to_string(old);
    s = Simple("DROP TABLE IF EXISTS " + table);
    if (s == kOk) s = Simple("DROP TABLE IF EXISTS " + table + "_l");
    if (s == kOk) s = Simple("DROP SEQUENCE IF EXISTS " + table + "_seq");
    if (s == kOk) {
      Result d;
      s = Exec(Statement("catalog_delete") << "DELETE FROM " << kCatalog << " WHERE id = " << Int4Param{old}, &d);
    }
    if (s != kOk) return fail(s);
  }
  uint8_t encoded[kDefinitionSize];
  EncodeDefinition(def, encoded);
  // Zero is drawn again, so a file never gets a salt of 0 from here.
  int64_t salt = 0;
  while (salt == 0) DefaultEnv()->Random(&salt, sizeof salt);
  s = Exec(Statement("catalog_insert")
               << "INSERT INTO " << kCatalog
               << " (name, record_length, page_size, file_flags, segments, definition, salt) VALUES ("
               << BytesParam(name) << ", " << Int4Param{def.record_length} << ", " << Int4Param{def.page_size} << ", "
               << Int4Param{def.file_flags} << ", " << Int4Param{static_cast<int32_t>(def.segments.size())} << ", "
               << BytesParam({reinterpret_cast<const char*>(encoded), sizeof encoded}) << ", " << Int8Param{salt}
               << ") RETURNING id",
           &r);
  if (s != kOk) return fail(s);
  const std::string table = "moldar_f" + std::to_string(r.Int(0, 0));
  // The identity starts at 1, which leaves address 0 to mean no record and lock (file id, 0) to
  // mean the open file. Its upper limit lets every address fit the four bytes in which Get
  // Position hands it out, and keeps the lock numbers made from addresses distinct.
  std::string ddl = "CREATE TABLE " + table +
                    " (id int8 GENERATED BY DEFAULT AS IDENTITY (MAXVALUE 4294967294) PRIMARY KEY,"
                    " stamp int8 NOT NULL, rec bytea NOT NULL";
  for (size_t k = 0; k < def.keys.size(); ++k)
    ddl += ", " + K(static_cast<int>(k)) + " bytea, " + S(static_cast<int>(k)) + " int8";
  ddl += ")";
  s = Simple(ddl);
  // One sequence per file supplies the stamps and the places among equal keys. Each insert and
  // update draws the next number, so a later write has the higher one.
  if (s == kOk) s = Simple("CREATE SEQUENCE " + table + "_seq");
  for (size_t k = 0; s == kOk && k < def.keys.size(); ++k) {
    s = Simple(KeyIndex(table, static_cast<int>(k), def.keys[k].Duplicates()));
  }
  if (s != kOk) return fail(s);
  std::string state;
  s = conn_.Simple("COMMIT", &state);
  return s == RM_STATUS_ACCESS_DENIED ? Status{RM_STATUS_CREATE_ERROR} : s;
}

bool PgFiles::IsOpen(BlockName name) const {
  // Open puts kServerHandleBit into the index it hands out, and it is taken off again to find the
  // slot. The generation rises at each close, so a position block of a closed handle does not
  // match the slot's next user.
  const uint32_t index = name.index & ~kServerHandleBit;
  return index < handles_.size() && handles_[index].open && handles_[index].generation == name.generation;
}

Status PgFiles::Open(const CallArgs& a, const std::string& full_name, uint64_t secret) {
  const std::string name = full_name.substr(3);
  const int16_t mode = a.key_number;
  // Modes are zero or negative, with RM_MODE_EXCLUSIVE the lowest number accepted.
  if (mode > 0 || mode < RM_MODE_EXCLUSIVE) return RM_STATUS_INVALID_OPERATION;
  RM_TRY(EnsureCatalog());
  Result r;
  RM_TRY(Exec(
      Statement("catalog_open") << "SELECT id, record_length, page_size, file_flags, segments, definition, salt FROM "
                                << kCatalog << " WHERE name = " << BytesParam(name),
      &r));
  if (r.Rows() != 1) return RM_STATUS_FILE_NOT_FOUND;
  const auto id = static_cast<int32_t>(r.Int(0, 0));
  std::shared_ptr<OpenFile> file;
  // The handles of this process on one file share one OpenFile. files_ refers to it weakly, so an
  // entry alone does not prove that the file is still open.
  auto it = files_.find(id);
  if (it != files_.end()) file = it->second.lock();
  if (file) {
    // The presence lock cannot settle conflicts inside the process, since one session holds it for
    // all handles. Exclusive use is therefore checked against the open handles one by one.
    int others = 0;
    for (const ServerHandle& h : handles_) {
      if (!h.open || h.file != file) continue;
      ++others;
      if (h.mode == RM_MODE_EXCLUSIVE) return RM_STATUS_FILE_IN_USE;
    }
    if (mode == RM_MODE_EXCLUSIVE && others > 0) return RM_STATUS_FILE_IN_USE;
    RM_TRY(Presence(*file));
  } else {
    file = std::make_shared<OpenFile>();
    file->id = id;
    file->name = name;
    file->table = "moldar_f" + std::to_string(id);
    file->salt = r.Int(0, 6);
    FileDefinition& def = file->def;
    def.record_length = static_cast<uint16_t>(r.Int(0, 1));
    def.page_size = static_cast<uint16_t>(r.Int(0, 2));
    def.file_flags = static_cast<uint16_t>(r.Int(0, 3));
    const std::string_view d = r.Bytes(0, 5);
    RM_TRY(DecodeDefinition(reinterpret_cast<const uint8_t*>(d.data()), d.size(), static_cast<uint16_t>(r.Int(0, 4)),
                            &def));
    file->exclusive = mode == RM_MODE_EXCLUSIVE;
    const Status s = Presence(*file);
    // The same refusal has two meanings: an exclusive open that meets any other process gets the
    // incompatible mode status, a shared open that meets an exclusive one finds the file in use.
    if (s != kOk) return s == RM_STATUS_FILE_IN_USE && file->exclusive ? Status{RM_STATUS_INCOMPATIBLE_MODE} : s;
    files_[id] = file;
  }
  // The owner the data buffer carries.
  bool owner = false, read_only = mode == RM_MODE_READ_ONLY;
  if (file->def.owner.mode != kNoOwner) {
    OwnerName given;
    // An empty buffer, or one that starts with a zero byte, counts as no owner name. The open then
    // succeeds only if the owner mode lets anyone read, and the handle becomes read-only whatever
    // mode was asked for.
    const bool any = a.data != nullptr && a.data_length != nullptr && *a.data_length > 0 && a.data[0] != 0;
    Status admitted = kOk;
    DataKey key;
    const uint8_t mode_of_owner = file->def.owner.mode;
    if (!any) {
      admitted = OwnerAllowsReading(mode_of_owner) ? kOk : Status{RM_STATUS_INVALID_OWNER};
      // Mode 3 lets anyone read: its key opens without the name.
      if (admitted == kOk && OwnerEncrypts(mode_of_owner) && !file->sealer) {
        admitted = ReadingKey(file->def.owner, static_cast<uint64_t>(file->salt), &key);
      }
      read_only = true;
    } else if (!given.Take(a.data, a.data_length)) {
      admitted = RM_STATUS_INVALID_OWNER;
    } else {
      admitted = CheckOwner(file->def.owner, given, static_cast<uint64_t>(file->salt), &key);
      owner = admitted == kOk;
    }
    if (admitted != kOk) {
      // A refused open gives the presence lock back when no other handle stands on the file;
      // otherwise the lock and the entry belong to those handles and stay.
      bool held = false;
      for (const ServerHandle& h : handles_) held = held || (h.open && h.file == file);
      if (!held) {
        EndPresence(*file);
        files_.erase(id);
      }
      return admitted;
    }
    // The first admitted open brings the key, and later handles share the sealer made from it. The
    // label lists start empty, one per key, and LoadLabels fills each when it is first needed.
    if (OwnerEncrypts(mode_of_owner) && !file->sealer) {
      file->sealer = std::make_unique<Sealer>(key, file->salt);
      file->labels.assign(file->def.keys.size(), {});
    }
  }
  uint32_t index = 0;
  while (index < handles_.size() && handles_[index].open) ++index;
  if (index == handles_.size()) handles_.emplace_back();
  ServerHandle& h = handles_[index];
  // The slot is reset except for its generation. Starting that from zero again would let position
  // blocks of earlier users of the slot match once more.
  const uint32_t generation = h.generation;
  h = ServerHandle{};
  h.generation = generation;
  h.open = true;
  h.mode = read_only ? int16_t{RM_MODE_READ_ONLY} : mode;
  h.owner = owner;
  h.file = file;
  h.lock_generation = conn_.Generation();
  WritePositionBlock(a.position_block, {index | kServerHandleBit, h.generation}, secret);
  return kOk;
}

Status PgFiles::CloseHandle(ServerHandle& h, void* block) {
  // Locks go first, while h.file still names the file they are on; the next line takes it away.
  ReleaseLocks(h);
  std::shared_ptr<OpenFile> file = std::move(h.file);
  h.open = false;
  ++h.generation;
  if (block) ClearPositionBlock(block);
  // The last handle to close gives up the process's presence, after which another process may open
  // the file exclusively or replace it.
  bool shared = false;
  for (const ServerHandle& o : handles_) shared = shared || (o.open && o.file == file);
  if (!shared) {
    EndPresence(*file);
    files_.erase(file->id);
  }
  return kOk;
}

Status PgFiles::CloseAll() {
  // Aborted before the handles close, since EndTransaction releases the transaction's record locks
  // through handles that are still open.
  if (transaction_) Abort();
  for (ServerHandle& h : handles_) {
    if (h.open) CloseHandle(h, nullptr);
  }
  return kOk;
}

void PgFiles::AbandonAll() {
  // When the session closes, the server frees its locks and rolls back an open transaction, so the
  // handles need no statements of their own.
  conn_.Drop();
  ForgetHandles();
}

void PgFiles::ForgetAfterFork() {
  conn_.Forget();
  ForgetHandles();
}

// Every handle closed and every file and transaction forgotten, without a
// word to the server (whose session is gone or not ours).
void PgFiles::ForgetHandles() {
  // The generations rise here as in CloseHandle, so position blocks handed out before are refused
  // afterwards.
  for (ServerHandle& h : handles_) {
    if (!h.open) continue;
    h.open = false;
    ++h.generation;
    h.file.reset();
  }
  files_.clear();
  transaction_ = sql_transaction_ = false;
  transaction_locks_.clear();
}

// ---------------------------------------------------------------------------
// Transactions

void PgFiles::Begin() {
  transaction_ = true;
  sql_transaction_ = false;
  transaction_lost_ = false;
  transaction_locks_.clear();
}

bool PgFiles::TakeTransactionLost() {
  // Reading the flag clears it, so that one loss is reported once.
  const bool lost = transaction_lost_;
  transaction_lost_ = false;
  return lost;
}

Status PgFiles::End() {
  Status s = kOk;
  if (sql_transaction_) {
    if (!conn_.Connected() || conn_.Generation() != transaction_generation_) {
      s = RM_STATUS_IO_ERROR;  // the server never saw a commit: nothing of it stays
    } else {
      std::string state;
      s = conn_.Simple("COMMIT", &state);
    }
  }
  // New labels are put into memory before they are committed. After a failed commit they have to
  // go, or later writes would use labels that the server does not have.
  if (s == kOk) {
    KeepNewLabels();
  } else {
    ForgetNewLabels();
  }
  EndTransaction();
  return s;
}

// The transaction over: the record locks it took on handles still open
// (and not reopened since) are released.
void PgFiles::EndTransaction() {
  sql_transaction_ = false;
  transaction_ = false;
  // The locks are noted by slot number and generation, not by pointer: handles_ may have grown
  // since, and the slot may have been closed and given to another user.
  for (const auto& l : transaction_locks_) {
    if (l.handle < handles_.size() && handles_[l.handle].open && handles_[l.handle].generation == l.generation) {
      UnlockRecord(handles_[l.handle], l.id);
    }
  }
  transaction_locks_.clear();
}

void PgFiles::Abort() {
  // After a loss sql_transaction_ is already false, so nothing is sent and only the labels and
  // record locks are cleared up.
  if (sql_transaction_ && conn_.Connected() && conn_.Generation() == transaction_generation_) {
    std::string state;
    conn_.Simple("ROLLBACK", &state);
  }
  ForgetNewLabels();
  EndTransaction();
}

// ---------------------------------------------------------------------------
// Dispatch

Status PgFiles::Call(const CallArgs& a, int op, int lock_bias, BlockName name) {
  if (!IsOpen(name)) return RM_STATUS_FILE_NOT_OPEN;
  ServerHandle& h = handles_[name.index & ~kServerHandleBit];
  // Kept in the object for the length of the call, because CheckLockKind and LockRecord tell
  // single from multiple locks by it.
  lock_bias_ = lock_bias;
  if (op == RM_OP_CLOSE) return CloseHandle(h, a.position_block);
  // Presence comes before ForgetLostLocks: it may connect anew, and only then does the generation
  // show that the handle's record locks are gone. Close needs neither and is served above.
  RM_TRY(Presence(*h.file));
  ForgetLostLocks(h);
  switch (op) {
    case RM_OP_INSERT:
      return Insert(a, h);
    case RM_OP_UPDATE:
      return Update(a, h);
    case RM_OP_DELETE:
      return Delete(h);
    case RM_OP_GET_EQUAL:
    case RM_OP_GET_NEXT:
    case RM_OP_GET_PREVIOUS:
    case RM_OP_GET_GREATER:
    case RM_OP_GET_GREATER_OR_EQUAL:
    case RM_OP_GET_LESS:
    case RM_OP_GET_LESS_OR_EQUAL:
    case RM_OP_GET_FIRST:
    case RM_OP_GET_LAST:
      return GetByKey(a, h, op);
    case RM_OP_STAT:
      return Stat(a, h);
    case RM_OP_GET_POSITION:
      return GetPosition(a, h);
    case RM_OP_GET_DIRECT:
      return GetDirect(a, h);
    case RM_OP_STEP_NEXT:
    case RM_OP_STEP_FIRST:
    case RM_OP_STEP_LAST:
    case RM_OP_STEP_PREVIOUS:
      return Step(a, h, op);
    case RM_OP_UNLOCK:
      return Unlock(a, h);
    case RM_OP_SET_OWNER:
      return SetOwner(a, h);
    case RM_OP_CLEAR_OWNER:
      return ClearOwner(h);
    case RM_OP_CREATE_SUPPLEMENTAL_INDEX:
      return CreateSupplementalIndex(a, h);
    case RM_OP_DROP_SUPPLEMENTAL_INDEX:
      return DropSupplementalIndex(a, h);
    case RM_OP_CHECK_FILE:
      return CheckFile(a, h);
    default:
      return RM_STATUS_INVALID_OPERATION;
  }
}

// ---------------------------------------------------------------------------
// Reads

// Rows along a key (key >= 0) or in physical order; *at is the key column
// value the query starts from (a value encoding, or a label), seq the
// place among its equals or the record address.
Status PgFiles::FetchRows(ServerHandle& h, int kind, int key, const std::string* at, int64_t seq, int limit,
                          std::vector<Row>* rows) {
  OpenFile& f = *h.file;
  // A unique value occurs once, so for such keys neither the order nor the start of a scan needs
  // the second column.
  const bool unique = key >= 0 && !f.def.keys[static_cast<size_t>(key)].Duplicates();
  std::string k, order, reverse;
  if (key >= 0) {
    k = K(key);
    // A unique key's one index orders it alone.
    order = " ORDER BY " + k + (unique ? "" : ", " + S(key));
    reverse = " ORDER BY " + k + " DESC" + (unique ? "" : ", " + S(key) + " DESC");
  }
  Statement st = FileStatement(f, std::string("q") + std::to_string(kind) + "_" + std::to_string(key));
  st << "SELECT id, stamp, rec, " << (key >= 0 ? k + ", " + S(key) : std::string("NULL::bytea, NULL::int8")) << " FROM "
     << f.table;
  auto compare = [&](const char* op, const std::string& ordering) -> Statement& {
    return st << " WHERE " << k << " " << op << " " << BytesParam(at) << ordering;
  };
  // Continues a scan behind a known place. With duplicates, value and place are compared as a
  // pair: after (A, 5) comes (A, 9), and then the first row of the next value. For a unique key
  // the value alone marks the place.
  auto keyset = [&](const char* op, const std::string& ordering) -> Statement& {
    if (unique) return compare(op, ordering);
    return st << " WHERE (" << k << ", " << S(key) << ") " << op << " (" << BytesParam(at) << ", " << Int8Param{seq}
              << ")" << ordering;
  };
  switch (kind) {
    case kFirst:
      // Records whose key is null are not on the key's path. First and last leave them out here;
      // in the other kinds the comparison with NULL is not true for them, so they drop out without
      // a condition.
      st << " WHERE " << k << " IS NOT NULL" << order;
      break;
    case kLast:
      st << " WHERE " << k << " IS NOT NULL" << reverse;
      break;
    case kEqual:
      compare("=", order);
      break;
    case kGreaterOrEqual:
      compare(">=", order);
      break;
    case kGreater:
      compare(">", order);
      break;
    case kLess:
      // Searches downwards sort in reverse, so that LIMIT keeps the nearest rows below the start
      // and not the lowest ones of the table.
      compare("<", reverse);
      break;
    case kLessOrEqual:
      compare("<=", reverse);
      break;
    case kNext:
      keyset(">", order);
      break;
    case kPrevious:
      keyset("<", reverse);
      break;
    case kStepFirst:
      st << " ORDER BY id";
      break;
    case kStepLast:
      st << " ORDER BY id DESC";
      break;
    case kStepNext:
      st << " WHERE id > " << Int8Param{seq} << " ORDER BY id";
      break;
    case kStepPrevious:
      st << " WHERE id < " << Int8Param{seq} << " ORDER BY id DESC";
      break;
    default:  // kById
      st << " WHERE id = " << Int8Param{seq};
      break;
  }
  st << " LIMIT " << Int4Param{limit};
  Result r;
  RM_TRY(Exec(st, &r));
  // Cleared only after the statement succeeded. Each row is opened here when the file is
  // encrypted, so callers always get plain records.
  rows->clear();
  for (int i = 0; i < r.Rows(); ++i) {
    Row row;
    row.id = r.Int(i, 0);
    row.stamp = r.Int(i, 1);
    if (f.sealer) {
      RM_TRY(f.sealer->Open(r.Bytes(i, 2), 'r', 0, &row.rec));
    } else {
      row.rec.assign(r.Bytes(i, 2));
    }
    // For a null key, and for reads without a key, enc stays empty; Deliver takes that to mean
    // that the record has no place on the key.
    if (!r.Null(i, 3)) {
      row.enc.assign(r.Bytes(i, 3));
      row.seq = r.Int(i, 4);
    }
    rows->push_back(std::move(row));
  }
  return kOk;
}

// Locks the record if asked, moves the handle's position to it and copies it to the caller. The
// position is set before the length is looked at, so a record cut to fit a short buffer still
// becomes the current one.
Status PgFiles::Deliver(const CallArgs& a, ServerHandle& h, const Row& found, int key, int lock_bias) {
  const Row* row = &found;
  Row again;
  if (lock_bias != 0) {
    const bool wait = lock_bias == RM_LOCK_SINGLE_WAIT || lock_bias == RM_LOCK_MULTIPLE_WAIT;
    RM_TRY(LockRecord(h, found.id, wait));
    if (wait) {
      // While it waited the holder may have changed or deleted the record.
      std::vector<Row> rows;
      Status s = FetchRows(h, kById, key, nullptr, found.id, 1, &rows);
      if (s == kOk && rows.empty()) s = RM_STATUS_RECORD_CHANGED;
      if (s != kOk) {
        // The lock was granted on a record that cannot be delivered, so it is let go and the
        // handle does not keep a lock the caller knows nothing of.
        UnlockRecord(h, found.id);
        return s;
      }
      again = std::move(rows[0]);
      row = &again;
    }
  }
  const FileDefinition& def = h.file->def;
  h.record = row->id;
  h.stamp = row->stamp;
  h.rec = row->rec;
  h.physical = true;
  h.physical_id = row->id;
  // With key -1 the key position is left as it was; Step and GetDirect settle it after the return.
  if (key >= 0) {
    h.key = key;
    h.key_state = row->enc.empty() ? ServerHandle::kNone : ServerHandle::kOn;
    h.enc = row->enc;
    h.seq = row->seq;
  }
  Status s = kOk;
  size_t n = row->rec.size();
  // A record of 100 bytes and a buffer of 60 give 60 bytes, a returned length of 60 and a status
  // that says the buffer was too short.
  if (n > *a.data_length) {
    n = *a.data_length;
    s = def.Compressed() ? Status{RM_STATUS_COMPRESSION_BUFFER_TOO_SHORT} : Status{RM_STATUS_DATA_BUFFER_TOO_SHORT};
  }
  if (n) std::memcpy(a.data, row->rec.data(), n);
  *a.data_length = static_cast<uint16_t>(n);
  if (key >= 0) {
    uint8_t* out = a.key;
    for (const SegmentDef& seg : def.KeySegments(key)) {
      // Positions count from 1: a segment at position 5 of length 4 is bytes 4 to 7 and needs a
      // record of at least 8. If a short record ends before that, the segment's part of the key
      // buffer keeps what it held, and the next segment still goes to its own place.
      if (static_cast<size_t>(seg.position - 1) + seg.length <= row->rec.size()) {
        std::memcpy(out, row->rec.data() + seg.position - 1, seg.length);
      }
      out += seg.length;
    }
  }
  return s;
}

// A lock of one kind while the handle holds locks of the other: 93.
Status PgFiles::CheckLockKind(const ServerHandle& h) const {
  if (lock_bias_ == 0) return kOk;
  // The kinds are told apart by number: biases from RM_LOCK_MULTIPLE_WAIT upwards ask for multiple
  // locks, the lower ones for a single lock.
  const bool multiple = lock_bias_ >= RM_LOCK_MULTIPLE_WAIT;
  if (multiple ? h.single_lock != 0 : !h.multiple_locks.empty()) return RM_STATUS_LOCK_TYPES_INCOMPATIBLE;
  return kOk;
}

namespace {

// The call's key number names a key of the file and its key buffer holds
// that key's value.
Status CheckKeyBuffer(const CallArgs& a, const FileDefinition& def) {
  const int k = a.key_number;
  if (k < 0 || k >= static_cast<int>(def.keys.size())) return RM_STATUS_INVALID_KEY_NUMBER;
  // Later copies into a.key rely on this check for their room, as they write the whole value
  // without looking at the length again.
  if (a.key == nullptr || a.key_length < def.keys[static_cast<size_t>(k)].value_length) {
    return RM_STATUS_KEY_BUFFER_TOO_SHORT;
  }
  return kOk;
}

}  // namespace

// Turns the operation into a FetchRows kind and a starting value, takes the row from the
// read-ahead batch if it still fits, or fetches, and leaves locking, positioning and copying to
// Deliver.
Status PgFiles::GetByKey(const CallArgs& a, ServerHandle& h, int op) {
  const FileDefinition& def = h.file->def;
  const int k = a.key_number;
  RM_TRY(CheckKeyBuffer(a, def));
  if (a.data == nullptr || a.data_length == nullptr) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  RM_TRY(CheckLockKind(h));
  std::string enc;
  int kind = kFirst;
  switch (op) {
    case RM_OP_GET_FIRST:
      kind = kFirst;
      break;
    case RM_OP_GET_LAST:
      kind = kLast;
      break;
    case RM_OP_GET_NEXT:
    case RM_OP_GET_PREVIOUS:
      // After a delete the state is kBetween and passes this test: the value and place of the
      // deleted record still mark where the scan goes on.
      if (h.key_state == ServerHandle::kNone) return RM_STATUS_INVALID_POSITIONING;
      if (h.key != k) return RM_STATUS_DIFFERENT_KEY_NUMBER;
      kind = op == RM_OP_GET_NEXT ? kNext : kPrevious;
      break;
    default: {
      const auto segs = def.KeySegments(k);
      EncodeKey(segs, def.Collation(), {a.key, def.keys[static_cast<size_t>(k)].value_length}, &enc);
      kind = op == RM_OP_GET_EQUAL              ? kEqual
             : op == RM_OP_GET_GREATER          ? kGreater
             : op == RM_OP_GET_GREATER_OR_EQUAL ? kGreaterOrEqual
             : op == RM_OP_GET_LESS             ? kLess
                                                : kLessOrEqual;
      if (h.file->sealer) {
        // Along labels: a value no record ever had falls between two, and
        // the search starts from the nearer one on its side.
        Placement at;
        RM_TRY(Place(*h.file, k, enc, &at));
        if (at.exact) {
          enc = at.label;
        } else if (kind == kEqual) {
          return RM_STATUS_KEY_NOT_FOUND;
        } else if (kind == kGreater || kind == kGreaterOrEqual) {
          if (at.above == nullptr) return RM_STATUS_END_OF_FILE;
          enc = *at.above;
          // With 10 and 20 labelled, a search for values above 15 starts from the label of 20 and
          // must include it, hence the change from greater to greater or equal. Going down, the
          // label of 10 is included in the same way.
          kind = kGreaterOrEqual;
        } else {
          if (at.below == nullptr) return RM_STATUS_END_OF_FILE;
          enc = *at.below;
          kind = kLessOrEqual;
        }
      }
    }
  }
  ServerHandle::Batch& b = h.batch;
  const bool scan = kind == kNext || kind == kPrevious;
  Row row;
  bool have = false;
  // The batch gives the next row only while key and direction are the same, this process has not
  // written to the file, the session is the one it was read in, and the row given last is still
  // the handle's position. Locked reads and reads in a transaction go to the server each time.
  if (scan && lock_bias_ == 0 && b.key == k && b.forward == (kind == kNext) && b.changes == h.file->changes &&
      b.generation == conn_.Generation() && b.next < b.rows.size() && b.next > 0 && h.key_state == ServerHandle::kOn &&
      b.rows[b.next - 1].id == h.record && b.rows[b.next - 1].seq == h.seq && !transaction_) {
    row = b.rows[b.next++];
    have = true;
  }
  if (!have) {
    int limit = 1;
    if (scan && lock_bias_ == 0 && !transaction_) {
      // Batches grow while a scan keeps its key and direction. After Get First, which sets run to
      // 0, the first Get Next reads 4 << 1 = 8 rows, the next fetch 16, and so on up to 256. A
      // change of key or direction starts again with 4.
      b.run = b.key == k && b.forward == (kind == kNext) ? std::min(b.run + 1, 6) : 0;
      limit = std::min(kMaxBatch, 4 << b.run);
    }
    std::vector<Row> rows;
    // A scan starts from the handle's own column value and place; a search starts from the value
    // just encoded, and h.seq is then not used.
    RM_TRY(FetchRows(h, kind, k, scan ? &h.enc : &enc, h.seq, limit, &rows));
    if (rows.empty()) return kind == kEqual ? Status{RM_STATUS_KEY_NOT_FOUND} : Status{RM_STATUS_END_OF_FILE};
    row = rows[0];
    b.rows = std::move(rows);
    b.next = 1;
    b.key = k;
    // Searches from the end or downwards count as backward, so that a Get Previous after them goes
    // on with a larger batch.
    b.forward = kind != kPrevious && kind != kLast && kind != kLess && kind != kLessOrEqual;
    b.changes = h.file->changes;
    b.generation = conn_.Generation();
    if (!scan) b.run = 0;
  }
  return Deliver(a, h, row, k, lock_bias_);
}

Status PgFiles::Step(const CallArgs& a, ServerHandle& h, int op) {
  if (a.data == nullptr || a.data_length == nullptr) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  RM_TRY(CheckLockKind(h));
  int kind = op == RM_OP_STEP_FIRST  ? kStepFirst
             : op == RM_OP_STEP_LAST ? kStepLast
             : op == RM_OP_STEP_NEXT ? kStepNext
                                     : kStepPrevious;
  const bool scan = kind == kStepNext || kind == kStepPrevious;
  // Stepping on needs a record to step from. physical_id is kept apart from h.record, so that a
  // step works after a delete, which sets only h.record to 0.
  if (scan && !h.physical) return RM_STATUS_INVALID_POSITIONING;
  ServerHandle::Batch& b = h.batch;
  Row row;
  bool have = false;
  // The key number -2 marks a batch in physical order. No key has that number, so GetByKey cannot
  // take rows from it, nor Step from a batch read along a key.
  if (scan && lock_bias_ == 0 && b.key == -2 && b.forward == (kind == kStepNext) && b.changes == h.file->changes &&
      b.generation == conn_.Generation() && b.next < b.rows.size() && b.next > 0 &&
      b.rows[b.next - 1].id == h.physical_id && !transaction_) {
    row = b.rows[b.next++];
    have = true;
  }
  if (!have) {
    int limit = 1;
    if (scan && lock_bias_ == 0 && !transaction_) {
      // Grows as in GetByKey: 8 rows for the first step after Step First, then 16, up to 256.
      b.run = b.key == -2 && b.forward == (kind == kStepNext) ? std::min(b.run + 1, 6) : 0;
      limit = std::min(kMaxBatch, 4 << b.run);
    }
    std::vector<Row> rows;
    RM_TRY(FetchRows(h, kind, -1, nullptr, h.physical_id, limit, &rows));
    if (rows.empty()) return RM_STATUS_END_OF_FILE;
    row = rows[0];
    b.rows = std::move(rows);
    b.next = 1;
    b.key = -2;
    b.forward = kind == kStepNext || kind == kStepFirst;
    b.changes = h.file->changes;
    b.generation = conn_.Generation();
    if (!scan) b.run = 0;
  }
  // Steps leave the key buffer alone and clear the key position.
  const int16_t keep_bias = static_cast<int16_t>(lock_bias_);
  Status s = Deliver(a, h, row, -1, keep_bias);
  // With the two short-buffer statuses the record was delivered all the same, if cut, so the key
  // position goes as well. After a failure such as a refused lock it stays.
  if (s == kOk || s == RM_STATUS_DATA_BUFFER_TOO_SHORT || s == RM_STATUS_COMPRESSION_BUFFER_TOO_SHORT) {
    h.key_state = ServerHandle::kNone;
    h.key = -1;
  }
  return s;
}

Status PgFiles::GetDirect(const CallArgs& a, ServerHandle& h) {
  // The first four bytes of the data buffer bring the record's address, and the record then
  // overwrites them.
  if (a.data == nullptr || a.data_length == nullptr || *a.data_length < 4) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  const FileDefinition& def = h.file->def;
  const int k = a.key_number;
  // Key number -1 is allowed and reads the record without a place on a key.
  if (k < -1 || k >= static_cast<int>(def.keys.size())) return RM_STATUS_INVALID_KEY_NUMBER;
  if (k >= 0 && (a.key == nullptr || a.key_length < def.keys[static_cast<size_t>(k)].value_length)) {
    return RM_STATUS_KEY_BUFFER_TOO_SHORT;
  }
  RM_TRY(CheckLockKind(h));
  const uint32_t address = Load32(a.data);
  if (address == 0) return RM_STATUS_INVALID_RECORD_ADDRESS;
  std::vector<Row> rows;
  RM_TRY(FetchRows(h, kById, k, nullptr, address, 1, &rows));
  if (rows.empty()) return RM_STATUS_INVALID_RECORD_ADDRESS;
  Status s = Deliver(a, h, rows[0], k, lock_bias_);
  if (s == kOk || s == RM_STATUS_DATA_BUFFER_TOO_SHORT || s == RM_STATUS_COMPRESSION_BUFFER_TOO_SHORT) {
    h.key = k;
    // Deliver leaves the key state alone for key -1, so it is cleared here: there is no key to go
    // on along, and a later Get Next is refused.
    if (k < 0 || rows[0].enc.empty()) h.key_state = ServerHandle::kNone;
  }
  return s;
}

Status PgFiles::GetPosition(const CallArgs& a, ServerHandle& h) {
  // Delete sets the record to 0, so a handle has no address to give until the next read or write
  // sets one.
  if (h.record == 0) return RM_STATUS_INVALID_POSITIONING;
  if (a.data == nullptr || a.data_length == nullptr || *a.data_length < 4) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  Store32(a.data, static_cast<uint32_t>(h.record));
  *a.data_length = 4;
  return kOk;
}

Status PgFiles::Stat(const CallArgs& a, ServerHandle& h) {
  const FileDefinition& def = h.file->def;
  // A head of 16 bytes, 16 for each segment and then the collating sequence if there is one: two
  // segments without one need 48 bytes.
  const size_t need = 16 + 16 * def.segments.size() + (def.has_collation ? kCollationSpecSize : 0);
  if (a.data == nullptr || a.data_length == nullptr || *a.data_length < need) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  // Counted when asked: a counter row that every write changes would make
  // every writer of every machine wait for the one before. Labels keep no
  // prefixes: an encrypted file's records are counted here.
  std::vector<uint32_t> counts(def.segments.size() + 1, 0);
  if (h.file->sealer) {
    Result r;
    RM_TRY(Exec(FileStatement(*h.file, "stat_sealed") << "SELECT rec FROM " << h.file->table, &r));
    std::vector<std::set<std::string>> distinct(def.segments.size());
    for (int i = 0; i < r.Rows(); ++i) {
      std::string rec;
      RM_TRY(h.file->sealer->Open(r.Bytes(i, 0), 'r', 0, &rec));
      KeyValues v;
      MakeValues(def, Span(rec), &v);
      size_t segment = 0;
      for (size_t k = 0; k < def.keys.size(); ++k) {
        const KeyDef& kd = def.keys[k];
        for (int j = 0; j < kd.segment_count; ++j, ++segment) {
          // Each segment counts the distinct values of its key from the start up to its own end. A
          // key of two segments thus gives the number of different first parts, then that of
          // different whole values. Null keys are left out.
          if (!v.null[k]) distinct[segment].insert(v.enc[k].substr(0, kd.prefix_end[static_cast<size_t>(j)]));
        }
      }
    }
    counts[0] = static_cast<uint32_t>(r.Rows());
    for (size_t i = 0; i < distinct.size(); ++i) counts[i + 1] = static_cast<uint32_t>(distinct[i].size());
  } else {
    Statement st = FileStatement(*h.file, std::string("stat_") + std::to_string(def.segments.size()));
    st << "SELECT count(*)";
    for (size_t k = 0; k < def.keys.size(); ++k) {
      const KeyDef& kd = def.keys[k];
      for (int j = 0; j < kd.segment_count; ++j) {
        // The same prefix counts, made by the server: count(DISTINCT ...) passes over NULL, so
        // null keys are left out here as well.
        st << ", count(DISTINCT substring(" << K(static_cast<int>(k)) << " from 1 for "
           << std::to_string(kd.prefix_end[static_cast<size_t>(j)]) << "))";
      }
    }
    st << " FROM " << h.file->table;
    Result r;
    RM_TRY(Exec(st, &r));
    if (r.Rows() != 1) return RM_STATUS_IO_ERROR;
    for (size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<uint32_t>(r.Int(0, static_cast<int>(i)));
  }
  uint8_t* out = a.data;
  // Cleared first, so that the bytes of the head and of the segment entries that are not set below
  // go out as zero.
  std::memset(out, 0, need);
  Store16(out + 0, def.record_length);
  Store16(out + 2, def.page_size);
  Store16(out + 4, static_cast<uint16_t>(def.keys.size()));
  Store32(out + 6, counts[0]);
  Store16(out + 10, def.file_flags);
  for (size_t i = 0; i < def.segments.size(); ++i) {
    uint8_t* p = out + 16 + 16 * i;
    const SegmentDef& s = def.segments[i];
    Store16(p + 0, s.position);
    Store16(p + 2, s.length);
    Store16(p + 4, s.flags);
    Store32(p + 6, counts[i + 1]);
    p[10] = s.type;
    p[11] = s.null_value;
  }
  if (def.has_collation)
    std::memcpy(out + 16 + 16 * def.segments.size(), def.collation_spec.data(), kCollationSpecSize);
  *a.data_length = static_cast<uint16_t>(need);
  return kOk;
}

// Check File: the change number is the file's sequence (raised by every
// write), pages are the server's business (0); with key number 1 every
// record's key columns are compared with its record's key values.
Status PgFiles::CheckFile(const CallArgs& a, ServerHandle& h) {
  if (a.key_number != 0 && a.key_number != 1) return RM_STATUS_INVALID_KEY_NUMBER;
  if (a.data == nullptr || a.data_length == nullptr || *a.data_length < RM_CHECK_TEXT) {
    return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  }
  OpenFile& f = *h.file;
  const FileDefinition& def = f.def;
  Result r;
  RM_TRY(Exec(FileStatement(f, "changes")
                  << "SELECT (SELECT last_value FROM " << f.table << "_seq), (SELECT count(*) FROM " << f.table << ")",
              &r));
  if (r.Rows() != 1) return RM_STATUS_IO_ERROR;
  const int64_t changes = r.Int(0, 0), records = r.Int(0, 1);
  std::vector<std::string> problems;
  if (a.key_number == 1) {
    Statement st = FileStatement(f, std::string("check_") + std::to_string(def.keys.size()));
    st << "SELECT id, rec";
    for (size_t k = 0; k < def.keys.size(); ++k) st << ", " << K(static_cast<int>(k));
    st << " FROM " << f.table << " ORDER BY id";
    Result rows;
    RM_TRY(Exec(st, &rows));
    for (int i = 0; i < rows.Rows(); ++i) {
      std::string rec(rows.Bytes(i, 1));
      // A record that does not open is noted as a problem and passed over, so that one such record
      // does not end the check of the others.
      if (f.sealer && f.sealer->Open(rows.Bytes(i, 1), 'r', 0, &rec) != kOk) {
        problems.push_back("record " + std::to_string(rows.Int(i, 0)) + ": does not open with the file's key");
        continue;
      }
      KeyValues v;
      MakeValues(def, Span(rec), &v);
      for (size_t k = 0; k < def.keys.size(); ++k) {
        const int col = static_cast<int>(k) + 2;
        const bool null = rows.Null(i, col);
        std::string column = null ? std::string() : v.enc[k];
        // In an encrypted file the column holds a label, so the label of the record's value is
        // looked up and compared instead of the value's encoding.
        if (f.sealer && !null && !v.null[k]) {
          Placement at;
          RM_TRY(Place(f, static_cast<int>(k), v.enc[k], &at));
          column = at.exact ? at.label : std::string();
        }
        // Reports a column that is null when the key is not, or the reverse, and one whose bytes
        // differ from what the record yields.
        if (null != v.null[k] || (!null && rows.Bytes(i, col) != column)) {
          problems.push_back("record " + std::to_string(rows.Int(i, 0)) + ": key " + std::to_string(k) +
                             " does not match its record");
        }
      }
      if (rec.size() < def.record_length) {
        problems.push_back("record " + std::to_string(rows.Int(i, 0)) + ": shorter than the fixed part");
      }
    }
  }
  const uint16_t room = *a.data_length;
  Store64(a.data + RM_CHECK_COMMIT_NUMBER, static_cast<uint64_t>(changes));
  Store32(a.data + RM_CHECK_RECORDS, static_cast<uint32_t>(records));
  Store32(a.data + RM_CHECK_PAGES, 0);
  Store32(a.data + RM_CHECK_PROBLEMS, static_cast<uint32_t>(problems.size()));
  size_t used = RM_CHECK_TEXT;
  for (const std::string& problem : problems) {
    // Each line goes in whole, with its line break, or the text ends there. The number of problems
    // stored above still counts those that found no room.
    if (used + problem.size() + 1 > room) break;
    std::memcpy(a.data + used, problem.data(), problem.size());
    used += problem.size();
    a.data[used++] = '\n';
  }
  *a.data_length = static_cast<uint16_t>(used);
  return kOk;
}

// ---------------------------------------------------------------------------
// Record locks: session advisory locks on (file id, record address), held
// until Unlock, Close or the end of the connection.

void PgFiles::ForgetLostLocks(ServerHandle& h) {
  // The server freed the old session's locks. Were their addresses kept, LockRecord would take the
  // records as still held and skip the lock.
  if (h.lock_generation == conn_.Generation()) return;
  h.single_lock = 0;
  h.multiple_locks.clear();
  h.lock_generation = conn_.Generation();
}

Status PgFiles::LockRecord(ServerHandle& h, int64_t id, bool wait) {
  const bool multiple = lock_bias_ >= RM_LOCK_MULTIPLE_WAIT;
  // PostgreSQL counts session locks, and a lock taken twice has to be released twice. A record
  // this handle already holds in the same kind is therefore not locked again.
  const bool held =
      multiple ? std::count(h.multiple_locks.begin(), h.multiple_locks.end(), id) > 0 : h.single_lock == id;
  if (held) return kOk;
  Result r;
  Statement st(wait ? "lock_wait" : "lock_try");
  st << (wait ? "SELECT pg_advisory_lock(" : "SELECT pg_try_advisory_lock(") << Int4Param{h.file->id} << ", "
     << Int4Param{LockKey(id)} << ")";
  RM_TRY(Exec(st, &r, wait));
  if (!wait && (r.Rows() != 1 || r.Int(0, 0) == 0)) return RM_STATUS_RECORD_IN_USE;
  h.lock_generation = conn_.Generation();
  if (multiple) {
    h.multiple_locks.push_back(id);
  } else {
    // The old single lock goes only after the new one was granted, so a refused attempt leaves the
    // handle with the lock it had.
    if (h.single_lock != 0) UnlockRecord(h, h.single_lock);
    h.single_lock = id;
  }
  // EndTransaction releases what is listed here. Session locks outlast the server's COMMIT and
  // ROLLBACK, so they would otherwise stay held.
  if (transaction_) {
    transaction_locks_.push_back({static_cast<uint32_t>(&h - handles_.data()), h.generation, id});
  }
  return kOk;
}

void PgFiles::UnlockRecord(ServerHandle& h, int64_t id) {
  bool had = false;
  if (h.single_lock == id) {
    h.single_lock = 0;
    had = true;
  }
  auto it = std::find(h.multiple_locks.begin(), h.multiple_locks.end(), id);
  if (it != h.multiple_locks.end()) {
    h.multiple_locks.erase(it);
    had = true;
  }
  // The handle's lists are already corrected at this point. The server is asked only if the handle
  // held the lock and the session that took it is still there.
  if (!had || h.lock_generation != conn_.Generation() || !conn_.Connected()) return;
  Result r;
  Statement st("unlock");
  st << "SELECT pg_advisory_unlock(" << Int4Param{h.file->id} << ", " << Int4Param{LockKey(id)} << ")";
  std::string state;
  // Sent directly through conn_, so that an unlock neither begins the caller's transaction on the
  // server nor marks it as lost.
  conn_.Exec(st.Name(), st.Sql(), st.Params(), &r, &state);
}

// UnlockRecord takes an address off the handle before it looks at the connection, so the loop
// below ends even when the session is gone.
void PgFiles::ReleaseLocks(ServerHandle& h) {
  if (!h.file) return;
  if (h.single_lock) UnlockRecord(h, h.single_lock);
  while (!h.multiple_locks.empty()) UnlockRecord(h, h.multiple_locks.back());
}

Status PgFiles::Unlock(const CallArgs& a, ServerHandle& h) {
  // The key number says what to unlock: 0 or above the single lock, -1 the multiple lock on the
  // address in the data buffer, -2 all multiple locks of the handle.
  if (a.key_number >= 0) {
    if (h.single_lock) UnlockRecord(h, h.single_lock);
    return kOk;
  }
  if (a.key_number == -1) {
    if (a.data == nullptr || a.data_length == nullptr || *a.data_length < 4) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
    const int64_t id = Load32(a.data);
    if (std::find(h.multiple_locks.begin(), h.multiple_locks.end(), id) == h.multiple_locks.end()) {
      return RM_STATUS_FILE_LOCK_ERROR;
    }
    UnlockRecord(h, id);
    return kOk;
  }
  if (a.key_number == -2) {
    while (!h.multiple_locks.empty()) UnlockRecord(h, h.multiple_locks.back());
    return kOk;
  }
  return RM_STATUS_INVALID_KEY_NUMBER;
}

// ---------------------------------------------------------------------------
// Writes

Status PgFiles::NextAutoIncrement(ServerHandle& h, int k, std::vector<uint8_t>* record) {
  const FileDefinition& def = h.file->def;
  const KeyDef& kd = def.keys[static_cast<size_t>(k)];
  const SegmentDef& seg = def.segments[static_cast<size_t>(kd.auto_increment)];
  std::vector<Row> rows;
  // The highest number is in the last record along the key, or in the first if the segment sorts
  // downwards.
  RM_TRY(FetchRows(h, (seg.flags & RM_KEY_DESCENDING) ? kFirst : kLast, k, nullptr, 0, 1, &rows));
  int64_t next = 1;
  if (!rows.empty()) {
    const std::string& top = rows[0].rec;
    if (top.size() < static_cast<size_t>(seg.position - 1) + seg.length) return RM_STATUS_IO_ERROR;
    const int64_t max = LoadSignedLe(reinterpret_cast<const uint8_t*>(top.data()) + seg.position - 1, seg.length);
    // The largest signed number of the field's length: two bytes give (1 << 15) - 1 = 32767. Eight
    // bytes are taken apart, as 1 << 63 does not fit an int64_t.
    const int64_t limit = seg.length >= 8 ? INT64_MAX : (int64_t{1} << (8 * seg.length - 1)) - 1;
    if (max >= limit) return RM_STATUS_AUTO_INCREMENT_ERROR;
    // Numbering starts at 1, also when the highest value so far is zero or negative.
    next = max < 1 ? 1 : max + 1;
  }
  StoreSignedLe(record->data() + seg.position - 1, seg.length, next);
  return kOk;
}

namespace {

// Auto Increment keys whose field is zero in rec.
bool WantsAutoIncrement(const FileDefinition& def, const std::vector<uint8_t>& rec) {
  for (const KeyDef& kd : def.keys) {
    if (kd.auto_increment < 0) continue;
    const SegmentDef& seg = def.segments[static_cast<size_t>(kd.auto_increment)];
    const uint8_t* field = rec.data() + seg.position - 1;
    if (std::all_of(field, field + seg.length, [](uint8_t b) { return b == 0; })) return true;
  }
  return false;
}

Status CheckLength(const FileDefinition& def, size_t length) {
  // A file of fixed length takes exactly record_length bytes, a variable one anything from there
  // to its maximum.
  if (length < def.record_length) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  if (!def.Variable() && length > def.record_length) return RM_STATUS_INVALID_RECORD_LENGTH;
  if (length > def.MaxRecordLength()) return RM_STATUS_INVALID_RECORD_LENGTH;
  return kOk;
}

}  // namespace

// The Auto Increment fields of rec filled when some are zero, in a
// statement block of its own (*own) when no transaction is under way; a
// failure ends that block.
Status PgFiles::FillAutoIncrement(ServerHandle& h, std::vector<uint8_t>* rec, bool* own) {
  // A record without zero Auto Increment fields needs neither the lock nor a statement block, so
  // most of the cost is saved by looking first.
  if (!WantsAutoIncrement(h.file->def, *rec)) return kOk;
  RM_TRY(BeginOwn(own));
  const Status s = AutoIncrement(h, rec);
  if (s != kOk) return FinishOwn(*own, s);
  return kOk;
}

// Fills the zero Auto Increment fields of rec, with the file's Auto
// Increment lock held to the end of the statement block.
Status PgFiles::AutoIncrement(ServerHandle& h, std::vector<uint8_t>* rec) {
  const FileDefinition& def = h.file->def;
  Result r;
  // The next writer waits here until this one's transaction ends. Without that, two could read the
  // same highest record and hand out the same number.
  RM_TRY(Exec(
      Statement("autoinc_lock") << "SELECT pg_advisory_xact_lock(" << Int8Param{kAutoIncrementLock + h.file->id} << ")",
      &r));
  for (size_t key = 0; key < def.keys.size(); ++key) {
    const KeyDef& kd = def.keys[key];
    if (kd.auto_increment < 0) continue;
    const SegmentDef& seg = def.segments[static_cast<size_t>(kd.auto_increment)];
    const uint8_t* field = rec->data() + seg.position - 1;
    // Tested field by field: a record may bring its own value for one key and leave another at
    // zero to be filled.
    if (std::all_of(field, field + seg.length, [](uint8_t b) { return b == 0; })) {
      RM_TRY(NextAutoIncrement(h, static_cast<int>(key), rec));
    }
  }
  return kOk;
}

// The key position on key k at the record just written.
void PgFiles::PositionAfterWrite(const CallArgs& a, ServerHandle& h, const std::vector<uint8_t>& rec,
                                 const KeyValues& v, const std::vector<std::string>& columns, int64_t seq) {
  // h.record must be set before the call. The copy back into a.data fits, because rec was made
  // from that buffer and Auto Increment changes it without changing its length.
  const auto k = static_cast<size_t>(a.key_number);
  std::memcpy(a.data, rec.data(), rec.size());  // Auto Increment values
  h.rec.assign(View(rec));
  h.physical = true;
  h.physical_id = h.record;
  h.key = a.key_number;
  h.key_state = v.null[k] ? ServerHandle::kNone : ServerHandle::kOn;
  // What was stored in the column is kept, a label in an encrypted file, because the next scan
  // compares it with that column.
  h.enc = columns[k];
  h.seq = seq;
  std::memcpy(a.key, v.value[k].data(), v.value[k].size());
}

Status PgFiles::Insert(const CallArgs& a, ServerHandle& h) {
  OpenFile& f = *h.file;
  const FileDefinition& def = f.def;
  if (h.mode == RM_MODE_READ_ONLY) return RM_STATUS_ACCESS_DENIED;
  if (a.data == nullptr || a.data_length == nullptr) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  RM_TRY(CheckKeyBuffer(a, def));
  RM_TRY(CheckLength(def, *a.data_length));
  // The work is done on a copy, so the caller's buffer stays as it was if the insert fails.
  std::vector<uint8_t> rec(a.data, a.data + *a.data_length);
  bool own = false;
  RM_TRY(FillAutoIncrement(h, &rec, &own));
  // Made after the Auto Increment fields are filled, as the key values must contain the new
  // numbers.
  KeyValues v;
  MakeValues(def, rec, &v);
  std::vector<std::string> columns;
  Status s = KeyColumns(f, v, &columns, &own);
  std::string stored;
  if (s == kOk) s = StoredRecord(f, View(rec), &stored);
  if (s != kOk) return FinishOwn(own, s);
  const size_t nkeys = def.keys.size();
  Statement st = FileStatement(f, std::string("insert_") + std::to_string(nkeys));
  st << "INSERT INTO " << f.table << " (stamp, rec";
  for (size_t key = 0; key < nkeys; ++key) st << ", " << K(static_cast<int>(key)) << ", " << S(static_cast<int>(key));
  st << ") SELECT v.n, " << BytesParam(stored);
  for (size_t key = 0; key < nkeys; ++key) st << ", " << BytesParam(v.null[key] ? nullptr : &columns[key]) << ", v.n";
  // nextval stands in a subquery so that it runs once, and the stamp and all places among equals
  // get the same number. ON CONFLICT DO NOTHING turns a taken unique value into no row; an error
  // would end the caller's whole transaction.
  st << " FROM (SELECT nextval('" << f.table << "_seq') AS n) v ON CONFLICT DO NOTHING RETURNING id, stamp";
  Result r;
  s = Exec(st, &r);
  if (s == kOk && r.Rows() != 1) s = RM_STATUS_DUPLICATE_KEY;  // a unique key's value is taken
  RM_TRY(FinishOwn(own, s));
  Changed(f);
  h.record = r.Int(0, 0);
  h.stamp = r.Int(0, 1);
  // The new stamp is also the record's place among its equals, as both columns took v.n.
  PositionAfterWrite(a, h, rec, v, columns, h.stamp);
  return kOk;
}

// Why a change found no row: the record changed or went (80), another
// process holds it (84), or a unique value is taken (5).
Status PgFiles::DiagnoseNoRow(ServerHandle& h, int64_t id, int64_t stamp) {
  Result r;
  RM_TRY(Exec(FileStatement(*h.file, "why")
                  << "SELECT stamp, pg_try_advisory_xact_lock(" << Int4Param{h.file->id} << ", "
                  << Int4Param{LockKey(id)} << ") FROM " << h.file->table << " WHERE id = " << Int8Param{id},
              &r));
  // The conditions of the failed change are tested again one by one, the stamp first. If the stamp
  // fits and the lock can be had, the taken unique value is the reason left.
  if (r.Rows() != 1 || r.Int(0, 0) != stamp) return RM_STATUS_RECORD_CHANGED;
  if (r.Int(0, 1) == 0) return RM_STATUS_RECORD_IN_USE;
  return RM_STATUS_DUPLICATE_KEY;
}

Status PgFiles::Update(const CallArgs& a, ServerHandle& h) {
  OpenFile& f = *h.file;
  const FileDefinition& def = f.def;
  if (h.mode == RM_MODE_READ_ONLY) return RM_STATUS_ACCESS_DENIED;
  if (h.record == 0) return RM_STATUS_INVALID_POSITIONING;
  if (a.data == nullptr || a.data_length == nullptr) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  const int k = a.key_number;
  RM_TRY(CheckKeyBuffer(a, def));
  RM_TRY(CheckLength(def, *a.data_length));
  std::vector<uint8_t> rec(a.data, a.data + *a.data_length);
  const size_t nkeys = def.keys.size();
  bool own = false;
  RM_TRY(FillAutoIncrement(h, &rec, &own));
  KeyValues old, v;
  // The old values come from the record as this handle last saw it. That is sound because the
  // UPDATE takes effect only while the stored stamp is still the one read with it.
  MakeValues(def, Span(h.rec), &old);
  MakeValues(def, rec, &v);
  std::vector<bool> changed(nkeys, false);
  for (size_t key = 0; key < nkeys; ++key) {
    // The raw values are compared, not the encodings, so a change that leaves the sort order alone
    // still counts as one.
    changed[key] = v.value[key] != old.value[key] || v.null[key] != old.null[key];
    if (changed[key] && !def.keys[key].Modifiable()) {
      // A taken value of an earlier unique key is named first.
      for (size_t j = 0; j < key; ++j) {
        if (!changed[j] || v.null[j] || def.keys[j].Duplicates()) continue;
        std::string column = v.enc[j];
        if (f.sealer) {
          Placement at;
          const Status s = Place(f, static_cast<int>(j), v.enc[j], &at);
          if (s != kOk) return FinishOwn(own, s);
          // A value without a label is in no record of the file, so it cannot be taken.
          if (!at.exact) continue;
          column = at.label;
        }
        std::vector<Row> rows;
        const Status s = FetchRows(h, kEqual, static_cast<int>(j), &column, 0, 1, &rows);
        if (s != kOk) return FinishOwn(own, s);
        if (!rows.empty() && rows[0].id != h.record) return FinishOwn(own, RM_STATUS_DUPLICATE_KEY);
      }
      return FinishOwn(own, RM_STATUS_KEY_NOT_MODIFIABLE);
    }
    // A supplemental key's duplicates follow the stamp: every update enters it again.
    if (def.keys[key].Duplicates() && key + def.added_keys >= nkeys && !v.null[key]) changed[key] = true;
  }
  std::vector<std::string> columns;
  Status s = KeyColumns(f, v, &columns, &own);
  std::string stored;
  if (s == kOk) s = StoredRecord(f, View(rec), &stored);
  if (s != kOk) return FinishOwn(own, s);
  // Per key: its column, its place among equals (renewed when it changed),
  // and for a unique key whose value changed, a look for another record
  // that has the value.
  Statement st = FileStatement(f, std::string("update_") + std::to_string(nkeys));
  st << "UPDATE " << f.table << " AS t SET stamp = v.n, rec = " << BytesParam(stored);
  std::string checks;
  for (size_t key = 0; key < nkeys; ++key) {
    const std::string ks = K(static_cast<int>(key)), ss = S(static_cast<int>(key));
    const std::string* column = v.null[key] ? nullptr : &columns[key];
    // A changed key moves behind its equals by taking the new number; an unchanged one keeps its
    // place, so a scan that stands on it does not lose its way.
    st << ", " << ks << " = " << BytesParam(column) << ", " << ss << " = CASE WHEN " << BoolParam{changed[key]}
       << " THEN v.n ELSE t." << ss << " END";
    if (!def.keys[key].Duplicates()) {
      // The flag was appended last and the column just before it. For the first key the record is
      // $1, the column $2 and the flag $3, so Last() is 3 and taken is 2. The check refers to both
      // by number, which saves sending the value twice.
      const int taken = st.Last() - 1;  // the column's parameter
      checks += " AND (NOT $" + std::to_string(st.Last()) + "::bool OR $" + std::to_string(taken) +
                "::bytea IS NULL OR NOT EXISTS (SELECT 1 FROM " + f.table + " x WHERE x." + ks + " = $" +
                std::to_string(taken) + "::bytea AND x.id <> t.id))";
    }
  }
  // Stamp, lock and unique values are tested in the statement that makes the change, so no round
  // trip lies between test and change. The lock attempt passes over locks of this session and
  // fails if another session holds the record.
  st << " FROM (SELECT nextval('" << f.table << "_seq') AS n) v WHERE t.id = " << Int8Param{h.record}
     << " AND t.stamp = " << Int8Param{h.stamp} << " AND pg_try_advisory_xact_lock(" << Int4Param{f.id} << ", "
     << Int4Param{LockKey(h.record)} << ")" << checks << " RETURNING v.n";
  for (size_t key = 0; key < nkeys; ++key) st << ", t." << S(static_cast<int>(key));
  Result r;
  s = Exec(st, &r);
  // No row comes back when any of the conditions fails, so a second statement has to find out
  // which one it was.
  if (s == kOk && r.Rows() != 1) s = DiagnoseNoRow(h, h.record, h.stamp);
  RM_TRY(FinishOwn(own, s));
  Changed(f);
  // Outside a transaction an update ends the single lock on its record. In a transaction the lock
  // stays until the end, and a record held only by a multiple lock stays locked until it is
  // unlocked.
  if (h.single_lock == h.record && !transaction_) UnlockRecord(h, h.record);
  h.stamp = r.Int(0, 0);
  // RETURNING hands back every key's place among its equals.
  PositionAfterWrite(a, h, rec, v, columns, r.Int(0, k + 1));
  return kOk;
}

Status PgFiles::Delete(ServerHandle& h) {
  OpenFile& f = *h.file;
  if (h.mode == RM_MODE_READ_ONLY) return RM_STATUS_ACCESS_DENIED;
  if (h.record == 0) return RM_STATUS_INVALID_POSITIONING;
  Result r;
  RM_TRY(Exec(FileStatement(f, "delete") << "DELETE FROM " << f.table << " WHERE id = " << Int8Param{h.record}
                                         << " AND stamp = " << Int8Param{h.stamp} << " AND pg_try_advisory_xact_lock("
                                         << Int4Param{f.id} << ", " << Int4Param{LockKey(h.record)} << ") RETURNING id",
              &r));
  if (r.Rows() != 1) {
    const Status why = DiagnoseNoRow(h, h.record, h.stamp);
    // A delete cannot run into a taken unique value. This answer means that the stamp fits and the
    // lock is free by now, so the call is answered as if the record had changed.
    return why == RM_STATUS_DUPLICATE_KEY ? Status{RM_STATUS_RECORD_CHANGED} : why;
  }
  Changed(f);
  if (!transaction_) UnlockRecord(h, h.record);
  // The column value and place stay in the handle and mark the gap, so Get Next and Get Previous
  // go on from there, while the record number 0 refuses another update or delete.
  if (h.key_state == ServerHandle::kOn) h.key_state = ServerHandle::kBetween;
  h.record = 0;
  h.stamp = 0;
  return kOk;
}

// ---------------------------------------------------------------------------
// Owners and supplemental indexes

Status PgFiles::SaveDefinition(OpenFile& f) {
  // Writes the definition as it stands in memory. Callers put the new one in place first and
  // restore the old one if this fails.
  uint8_t encoded[kDefinitionSize];
  EncodeDefinition(f.def, encoded);
  Result r;
  return Exec(Statement("catalog_define") << "UPDATE " << kCatalog << " SET definition = "
                                          << BytesParam({reinterpret_cast<const char*>(encoded), sizeof encoded})
                                          << ", segments = " << Int4Param{static_cast<int32_t>(f.def.segments.size())}
                                          << " WHERE id = " << Int4Param{f.id},
              &r);
}

// ---------------------------------------------------------------------------
// Encrypted files: sealed records, labels in the key columns

Status PgFiles::StoredRecord(const OpenFile& f, std::string_view plain, std::string* out) const {
  // Records are sealed with the letter 'r' and 0, values in the label table with 'v' and their key
  // number; the calls that open them pass the same pair.
  if (f.sealer) {
    *out = f.sealer->Seal(plain, 'r', 0);
  } else {
    out->assign(plain);
  }
  return kOk;
}

// Reads the labels of key k not yet known here.
Status PgFiles::LoadLabels(OpenFile& f, int k) {
  OpenFile::Labels& labels = f.labels[static_cast<size_t>(k)];
  if (labels.loaded) return kOk;
  Result r;
  RM_TRY(Exec(
      FileStatement(f, "labels") << "SELECT label, sealed FROM " << f.LabelTable() << " WHERE key = " << Int4Param{k},
      &r));
  // The table holds each value sealed beside its label. Opened, they form a map from value
  // encoding to label, sorted by value, in which PlaceKnown can find neighbours.
  for (int i = 0; i < r.Rows(); ++i) {
    std::string enc;
    RM_TRY(f.sealer->Open(r.Bytes(i, 1), 'v', k, &enc));
    labels.of.emplace(std::move(enc), std::string(r.Bytes(i, 0)));
  }
  labels.loaded = true;
  return kOk;
}

namespace {

Placement PlaceKnown(const std::map<std::string, std::string>& of, const std::string& enc) {
  Placement p;
  // lower_bound finds enc itself or the first value above it; the entry before that is the
  // neighbour below. Among 10 and 20, the value 15 has both neighbours, while 25 has none above.
  // The pointers lead into the map and hold while those entries stay in it.
  auto it = of.lower_bound(enc);
  if (it != of.end() && it->first == enc) {
    p.exact = true;
    p.label = it->second;
    return p;
  }
  if (it != of.end()) p.above = &it->second;
  if (it != of.begin()) p.below = &std::prev(it)->second;
  return p;
}

}  // namespace

// Where enc falls among key k's labels. A value not known here may have
// been labelled by another process since: the labels between its
// neighbours are looked for on the server.
Status PgFiles::Place(OpenFile& f, int k, const std::string& enc, Placement* out) {
  RM_TRY(LoadLabels(f, k));
  auto& of = f.labels[static_cast<size_t>(k)].of;
  *out = PlaceKnown(of, enc);
  if (out->exact) return kOk;
  // Two statements rather than one with an optional bound, so that each
  // plan is an index range.
  Statement st = FileStatement(f, out->above ? "labels_between" : "labels_above");
  st << "SELECT label, sealed FROM " << f.LabelTable() << " WHERE key = " << Int4Param{k} << " AND label > "
     << BytesParam(out->below ? std::string_view(*out->below) : std::string_view());
  if (out->above) st << " AND label < " << BytesParam(out->above);
  Result r;
  // What comes back is added to the map and the place is worked out again, so the neighbours are
  // the nearest ones known, even if another process put labels between them.
  RM_TRY(Exec(st, &r));
  for (int i = 0; i < r.Rows(); ++i) {
    std::string value;
    RM_TRY(f.sealer->Open(r.Bytes(i, 1), 'v', k, &value));
    of.emplace(std::move(value), std::string(r.Bytes(i, 0)));
  }
  *out = PlaceKnown(of, enc);
  return kOk;
}

Status PgFiles::KeyColumns(OpenFile& f, const KeyValues& v, std::vector<std::string>* columns, bool* own) {
  *columns = v.enc;
  if (!f.sealer) return kOk;
  bool locked = false;
  for (size_t k = 0; k < v.enc.size(); ++k) {
    if (v.null[k]) continue;
    const int key = static_cast<int>(k);
    Placement at;
    RM_TRY(Place(f, key, v.enc[k], &at));
    // The lock covers all keys of the file and is taken once per call, at the first value without
    // a label. That value is looked up again, because another process may have labelled it before
    // the lock was granted; the keys after it are looked up under the lock anyway.
    if (!at.exact && !locked) {
      // New labels are made one process at a time: the lock is held until
      // the labels are committed, and what others made before is read
      // again under it.
      RM_TRY(BeginOwn(own));
      Result r;
      RM_TRY(
          Exec(Statement("label_lock") << "SELECT pg_advisory_xact_lock(" << Int8Param{kLabelLock + f.id} << ")", &r));
      locked = true;
      RM_TRY(Place(f, key, v.enc[k], &at));
    }
    if (!at.exact) {
      // Either neighbour may be missing, when the value is lower or higher than every labelled
      // one.
      at.label = LabelBetween(at.below, at.above);
      RM_TRY(AddLabel(f, *f.sealer, key, at.label, v.enc[k]));
      // The label is usable at once, also for a later write in the same transaction. new_labels_
      // notes it so that a rollback can take it out again.
      f.labels[k].of.emplace(v.enc[k], at.label);
      new_labels_.push_back({files_[f.id], key, v.enc[k]});
    }
    (*columns)[k] = at.label;
  }
  return kOk;
}

Status PgFiles::AddLabel(const OpenFile& f, const Sealer& sealer, int k, const std::string& label,
                         const std::string& enc) {
  Result r;
  return Exec(FileStatement(f, "label_new")
                  << "INSERT INTO " << f.LabelTable() << " (key, label, sealed) VALUES (" << Int4Param{k} << ", "
                  << BytesParam(label) << ", " << BytesParam(sealer.Seal(enc, 'v', k)) << ")",
              &r);
}

// Labels for every value of a key at once (the map's keys), spread evenly.
Status PgFiles::LabelAll(const OpenFile& f, const Sealer& sealer, int k, std::map<std::string, std::string>* labels) {
  size_t i = 0;
  // The map runs in ascending order of the values, so the number handed to SpreadLabel is the
  // value's rank among them.
  for (auto& [enc, label] : *labels) {
    label = SpreadLabel(i++, labels->size());
    RM_TRY(AddLabel(f, sealer, k, label, enc));
  }
  return kOk;
}

void PgFiles::KeepNewLabels() { new_labels_.clear(); }

void PgFiles::ForgetNewLabels() {
  // The file is referred to weakly: if it was closed in the meantime its labels went with it. The
  // size test covers a file whose label lists were cleared or shortened since.
  for (const NewLabel& l : new_labels_) {
    if (auto f = l.file.lock()) {
      if (static_cast<size_t>(l.key) < f->labels.size()) f->labels[static_cast<size_t>(l.key)].of.erase(l.enc);
    }
  }
  new_labels_.clear();
}

// Inside the caller's statement block. Every record is read (and opened,
// when the file is encrypted), its key columns emptied, then written back
// sealed with `to` and labelled, labels spread evenly over each key's
// values, or plain with its value encodings.
Status PgFiles::RewriteRecords(OpenFile& f, const Sealer* to) {
  const FileDefinition& def = f.def;
  const size_t nkeys = def.keys.size();
  Result all;
  RM_TRY(Exec(FileStatement(f, "all") << "SELECT id, rec FROM " << f.table << " ORDER BY id", &all));
  std::vector<std::pair<int64_t, std::string>> records;
  // All records and their key values are held in memory until the rewrite is done, as the key
  // columns are emptied before the new contents are written.
  std::vector<KeyValues> values(static_cast<size_t>(all.Rows()));
  for (int i = 0; i < all.Rows(); ++i) {
    std::string rec(all.Bytes(i, 1));
    if (f.sealer) RM_TRY(f.sealer->Open(all.Bytes(i, 1), 'r', 0, &rec));
    MakeValues(def, Span(rec), &values[static_cast<size_t>(i)]);
    records.emplace_back(all.Int(i, 0), std::move(rec));
  }
  // Unique indexes hold while the columns change: every one is emptied first.
  if (nkeys > 0) {
    // Skipped for a file without keys, since an UPDATE with nothing to set is not valid SQL.
    Statement empty = FileStatement(f, "empty_keys");
    empty << "UPDATE " << f.table << " SET ";
    for (size_t k = 0; k < nkeys; ++k) empty << (k ? ", " : "") << K(static_cast<int>(k)) << " = NULL";
    Result r;
    RM_TRY(Exec(empty, &r));
  }
  std::vector<std::map<std::string, std::string>> labels(nkeys);
  if (to) {
    for (size_t k = 0; k < nkeys; ++k) {
      for (const KeyValues& v : values) {
        // Records with equal values fall on one entry, so each distinct value gets one label and
        // duplicates share it.
        if (!v.null[k]) labels[k].emplace(v.enc[k], std::string());
      }
      RM_TRY(LabelAll(f, *to, static_cast<int>(k), &labels[k]));
    }
  }
  // Only the record and the value columns are written. Stamps and places among equals stay, so
  // handles that hold them can go on with their records.
  for (size_t i = 0; i < records.size(); ++i) {
    const KeyValues& v = values[i];
    Statement st = FileStatement(f, std::string("rewrite_") + std::to_string(nkeys));
    st << "UPDATE " << f.table
       << " SET rec = " << BytesParam(to ? to->Seal(records[i].second, 'r', 0) : records[i].second);
    for (size_t k = 0; k < nkeys; ++k) {
      // A null key stays NULL; otherwise the column gets the value's label when the records are
      // being sealed, and its encoding when they are going back to plain.
      const std::string* column = v.null[k] ? nullptr : to ? &labels[k].at(v.enc[k]) : &v.enc[k];
      st << ", " << K(static_cast<int>(k)) << " = " << BytesParam(column);
    }
    st << " WHERE id = " << Int8Param{records[i].first};
    Result r;
    RM_TRY(Exec(st, &r));
  }
  return kOk;
}

// ---------------------------------------------------------------------------
// Owners and supplemental indexes

Status PgFiles::SetOwner(const CallArgs& a, ServerHandle& h) {
  if (h.mode == RM_MODE_READ_ONLY) return RM_STATUS_ACCESS_DENIED;
  if (transaction_) return RM_STATUS_OPERATION_NOT_ALLOWED;
  OpenFile& f = *h.file;
  if (f.def.owner.mode != kNoOwner) return RM_STATUS_OWNER_ALREADY_SET;
  if (a.key_number < kOwnerRequired || a.key_number > kOwnerReadOnlyEncrypt) return RM_STATUS_INVALID_OPERATION;
  const auto mode = static_cast<uint8_t>(a.key_number);
  OwnerName name;
  if (!name.Take(a.data, a.data_length)) return RM_STATUS_INVALID_OWNER;
  OwnerData owner;
  DataKey key;
  RM_TRY(MakeOwner(name, mode, static_cast<uint64_t>(f.salt), &owner, &key));
  // An owner that does not encrypt changes only the definition in the catalog; the records stay as
  // they are.
  if (!OwnerEncrypts(mode)) {
    const OwnerData before = f.def.owner;
    f.def.owner = owner;
    const Status s = SaveDefinition(f);
    if (s != kOk) {
      f.def.owner = before;
      return s;
    }
    h.owner = true;
    return kOk;
  }
  // Every record sealed and every key labelled in one statement block,
  // while no other process has the file open (it could not read it).
  auto sealer = std::make_unique<Sealer>(key, f.salt);
  FileDefinition d = f.def;
  d.owner = owner;
  // f.sealer is set only after ChangeKeys succeeds. While run() works, RewriteRecords has to take
  // the stored records as plain, and after a rollback they still are.
  const Status changed = ChangeKeys(h, &d, [&]() -> Status {
    RM_TRY(
        Simple("CREATE TABLE " + f.LabelTable() + " (key int4 NOT NULL, label bytea NOT NULL, sealed bytea NOT NULL)"));
    RM_TRY(Simple("CREATE INDEX ON " + f.LabelTable() + " (key, label)"));
    return RewriteRecords(f, sealer.get());
  });
  RM_TRY(changed);
  f.sealer = std::move(sealer);
  f.labels.assign(f.def.keys.size(), {});
  h.owner = true;
  // The handles of this process go on from where they stood, along labels.
  for (ServerHandle& o : handles_) {
    if (!o.open || o.file != h.file || o.key_state == ServerHandle::kNone) continue;
    Placement at;
    // The handle holds a value encoding, whose label is looked up. If no record had the value when
    // the labels were made, as after a delete, there is none and the key position is lost.
    if (Place(f, o.key, o.enc, &at) == kOk && at.exact) {
      o.enc = at.label;
    } else {
      o.key_state = ServerHandle::kNone;
    }
  }
  return kOk;
}

Status PgFiles::ClearOwner(ServerHandle& h) {
  if (h.mode == RM_MODE_READ_ONLY) return RM_STATUS_ACCESS_DENIED;
  if (transaction_) return RM_STATUS_OPERATION_NOT_ALLOWED;
  OpenFile& f = *h.file;
  if (f.def.owner.mode == kNoOwner) return kOk;
  // Having write access is not enough: the handle must have been opened with the owner's name, or
  // have set the owner itself.
  if (!h.owner) return RM_STATUS_INVALID_OWNER;
  if (!f.sealer) {
    const OwnerData before = f.def.owner;
    ClearOwnerData(&f.def.owner);
    const Status s = SaveDefinition(f);
    if (s != kOk) f.def.owner = before;
    return s;
  }
  // Every record back in the clear with its value encodings, in one
  // statement block, while no other process has the file open (it would
  // go on sealing what it writes).
  FileDefinition d = f.def;
  ClearOwnerData(&d.owner);
  // The values the handles of this process stand on, to go on from them.
  std::vector<std::pair<ServerHandle*, std::string>> positions;
  for (ServerHandle& o : handles_) {
    if (!o.open || o.file != h.file || o.key_state == ServerHandle::kNone) continue;
    // Done before the change, because the label table is dropped in it. The map leads from value
    // to label, so the value of a given label has to be searched for.
    RM_TRY(LoadLabels(f, o.key));
    std::string value;
    for (const auto& [enc, label] : f.labels[static_cast<size_t>(o.key)].of) {
      if (label == o.enc) value = enc;
    }
    positions.emplace_back(&o, value);
  }
  const Status changed = ChangeKeys(h, &d, [&]() -> Status {
    // f.sealer is still in place here, because the stored records have to be opened with it; it
    // goes after the commit.
    RM_TRY(RewriteRecords(f, nullptr));
    return Simple("DROP TABLE " + f.LabelTable());
  });
  RM_TRY(changed);
  f.sealer.reset();
  f.labels.clear();
  for (auto& [o, value] : positions) {
    // No value was found for the handle's label, so it has no place to go on from along the plain
    // encodings.
    if (value.empty()) {
      o->key_state = ServerHandle::kNone;
    } else {
      o->enc = value;
    }
  }
  return kOk;
}

// A change of the table's columns while no other process has the file open
// (their statements and definitions would no longer fit): 85 otherwise.
// run() makes the change inside one SQL transaction; the file's
// definition in the catalog changes with it.
Status PgFiles::ChangeKeys(ServerHandle& h, FileDefinition* def, const std::function<Status()>& run) {
  if (h.mode == RM_MODE_READ_ONLY) return RM_STATUS_ACCESS_DENIED;
  if (transaction_) return RM_STATUS_OPERATION_NOT_ALLOWED;
  OpenFile& f = *h.file;
  RM_TRY(Simple("BEGIN"));
  auto rollback = [&](Status s) {
    std::string state;
    conn_.Simple("ROLLBACK", &state);
    return s;
  };
  Result r;
  // The shared presence lock of this process is no obstacle, being in the same session; that of
  // any other process is. Once granted, the lock keeps others from opening the file until the
  // transaction ends.
  Status s = Exec(Statement("alone") << "SELECT pg_try_advisory_xact_lock(" << Int4Param{f.id} << ", 0)", &r);
  if (s != kOk) return rollback(s);
  if (r.Int(0, 0) == 0) return rollback(RM_STATUS_FILE_IN_USE);
  s = run();
  if (s != kOk) return rollback(s);
  const FileDefinition before = f.def;
  // The definition changes only after run(), which still reads the table by the old one. It is
  // saved in the same transaction as the columns, and the old one is put back in memory if saving
  // or committing fails.
  f.def = *def;
  s = SaveDefinition(f);
  std::string state;
  if (s == kOk) s = conn_.Simple("COMMIT", &state);
  if (s != kOk) {
    f.def = before;
    return rollback(s);
  }
  Changed(f);
  // Key numbers may have moved: labels are read again when next needed.
  if (f.sealer) f.labels.assign(f.def.keys.size(), {});
  return kOk;
}

Status PgFiles::CreateSupplementalIndex(const CallArgs& a, ServerHandle& h) {
  if (h.mode == RM_MODE_READ_ONLY) return RM_STATUS_ACCESS_DENIED;
  if (transaction_) return RM_STATUS_OPERATION_NOT_ALLOWED;
  if (a.data == nullptr || a.data_length == nullptr) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  OpenFile& f = *h.file;
  std::vector<SegmentDef> segments;
  size_t used = 0;
  RM_TRY(ParseKeySpec(a.data, *a.data_length, &segments, &used));
  FileDefinition d = f.def;
  // Both limits are tested before the new segments are added, so the definition is not built
  // beyond what it may hold.
  if (d.keys.size() >= static_cast<size_t>(kMaxKeys) ||
      d.segments.size() + segments.size() > static_cast<size_t>(kMaxSegments)) {
    return RM_STATUS_INVALID_KEY_COUNT;
  }
  const bool alternate = std::any_of(segments.begin(), segments.end(),
                                     [](const SegmentDef& s) { return (s.flags & RM_KEY_ALT_COLLATING) != 0; });
  // A collating sequence is read from behind the key specification only if a new segment wants one
  // and the file has none. A file that already has one uses it, and the buffer need not bring
  // another.
  if (alternate && !d.has_collation) {
    if (used + kCollationSpecSize > *a.data_length || a.data[used] != kCollationSignature) {
      return RM_STATUS_INVALID_COLLATING_SEQUENCE;
    }
    std::memcpy(d.collation_spec.data(), a.data + used, kCollationSpecSize);
    d.has_collation = true;
  }
  // The new segments go to the end, so the existing keys keep their numbers and the new key is the
  // last one once DeriveLayout has worked out the keys.
  d.segments.insert(d.segments.end(), segments.begin(), segments.end());
  ++d.added_keys;
  RM_TRY(DeriveLayout(&d));
  const int k = static_cast<int>(d.keys.size()) - 1;
  return ChangeKeys(h, &d, [&]() -> Status {
    RM_TRY(Simple("ALTER TABLE " + f.table + " ADD COLUMN " + K(k) + " bytea, ADD COLUMN " + S(k) + " int8"));
    Result rows;
    RM_TRY(Exec(FileStatement(f, "all") << "SELECT id, rec FROM " << f.table << " ORDER BY id", &rows));
    const auto segs = d.KeySegments(k);
    // Each record's value; for an encrypted file, labels spread over them.
    std::vector<std::pair<int64_t, std::string>> entries;
    std::map<std::string, std::string> labels;
    for (int i = 0; i < rows.Rows(); ++i) {
      std::string rec(rows.Bytes(i, 1));
      if (f.sealer) RM_TRY(f.sealer->Open(rows.Bytes(i, 1), 'r', 0, &rec));
      std::string value, enc;
      ExtractKeyValue(segs, Span(rec), &value);
      // A null key gets no entry, and both of the record's new columns stay NULL.
      if (IsNullKey(segs, Span(value))) continue;
      EncodeKey(segs, d.Collation(), Span(value), &enc);
      if (f.sealer) labels.emplace(enc, std::string());
      entries.emplace_back(rows.Int(i, 0), std::move(enc));
    }
    if (f.sealer) RM_TRY(LabelAll(f, *f.sealer, k, &labels));
    // The place among equals is the record's stamp, so existing duplicates are ordered by their
    // last write, as Update goes on to do for these keys.
    for (const auto& [id, enc] : entries) {
      Result u;
      RM_TRY(Exec(FileStatement(f, "fill_key")
                      << "UPDATE " << f.table << " SET " << K(k) << " = " << BytesParam(f.sealer ? labels.at(enc) : enc)
                      << ", " << S(k) << " = stamp WHERE id = " << Int8Param{id},
                  &u));
    }
    // Built after the columns are filled. If a key without duplicates finds the same value in two
    // records, the index cannot be made, and ChangeKeys rolls back the new columns with it.
    return Simple(KeyIndex(f.table, k, d.keys[static_cast<size_t>(k)].Duplicates()));
  });
}

Status PgFiles::DropSupplementalIndex(const CallArgs& a, ServerHandle& h) {
  if (h.mode == RM_MODE_READ_ONLY) return RM_STATUS_ACCESS_DENIED;
  if (transaction_) return RM_STATUS_OPERATION_NOT_ALLOWED;
  OpenFile& f = *h.file;
  const int k = a.key_number;
  const int keys = static_cast<int>(f.def.keys.size());
  if (k < 0 || k >= keys) return RM_STATUS_INVALID_KEY_NUMBER;
  // Added keys are the last ones. Of five keys with two added, 3 and 4 can be dropped, while 0 to
  // 2 belong to the file as it was created.
  if (k < keys - f.def.added_keys) return RM_STATUS_OPERATION_NOT_ALLOWED;
  FileDefinition d = f.def;
  const KeyDef kd = d.keys[static_cast<size_t>(k)];
  // Only the segments are taken out and the count lowered; DeriveLayout then works out the keys
  // again from what is left.
  d.segments.erase(d.segments.begin() + kd.first_segment, d.segments.begin() + kd.first_segment + kd.segment_count);
  --d.added_keys;
  RM_TRY(DeriveLayout(&d));
  const Status changed = ChangeKeys(h, &d, [&]() -> Status {
    // PostgreSQL drops an index together with a column it covers, so the key's index needs no
    // statement of its own.
    RM_TRY(Simple("ALTER TABLE " + f.table + " DROP COLUMN " + K(k) + ", DROP COLUMN " + S(k)));
    if (f.sealer) {
      Result u;
      RM_TRY(Exec(
          FileStatement(f, "labels_drop") << "DELETE FROM " << f.LabelTable() << " WHERE key = " << Int4Param{k}, &u));
      RM_TRY(Exec(FileStatement(f, "labels_renumber")
                      << "UPDATE " << f.LabelTable() << " SET key = key - 1 WHERE key > " << Int4Param{k},
                  &u));
    }
    // The keys after it take the key number one lower.
    for (int later = k + 1; later < keys; ++later) {
      RM_TRY(Simple("ALTER TABLE " + f.table + " RENAME COLUMN " + K(later) + " TO " + K(later - 1)));
      RM_TRY(Simple("ALTER TABLE " + f.table + " RENAME COLUMN " + S(later) + " TO " + S(later - 1)));
    }
    return kOk;
  });
  RM_TRY(changed);
  for (ServerHandle& o : handles_) {
    if (!o.open || o.file != h.file) continue;
    // A handle on the dropped key loses its key position but keeps its record. Handles on later
    // keys follow the new numbering and stay where they are.
    if (o.key == k) {
      o.key_state = ServerHandle::kNone;
      o.key = -1;
    } else if (o.key > k) {
      --o.key;
    }
  }
  return kOk;
}

}  // namespace moldar::engine::pg

namespace moldar::engine {

std::unique_ptr<ServerFiles> MakeServerFiles() { return std::make_unique<pg::PgFiles>(); }

}  // namespace moldar::engine
