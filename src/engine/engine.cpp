#include "engine/engine.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

#include "engine/byte_io.h"
#include "engine/owner_access.h"
#include "engine/status_detail.h"

namespace moldar::engine {

namespace {

constexpr uint16_t kVersionNumber = 1;
constexpr uint16_t kRevisionNumber = 0;
constexpr uint8_t kProductLetter = 'N';  // files are shared between processes

std::string NameFrom(const CallArgs& a) {
  if (a.key == nullptr || a.key_length == 0) return {};
  const auto* end = static_cast<const uint8_t*>(std::memchr(a.key, 0, a.key_length));
  size_t n = end ? static_cast<size_t>(end - a.key) : a.key_length;
  return std::string(reinterpret_cast<const char*>(a.key), n);
}

EngineSettings SettingsFromEnvironment() {
  EngineSettings s;
  if (const char* mb = std::getenv("MOLDAR_ENGINE_CACHE_MB")) {
    char* end = nullptr;
    unsigned long v = std::strtoul(mb, &end, 10);
    if (end != mb && v >= 1 && v <= (1ul << 20)) s.cache_bytes = static_cast<size_t>(v) << 20;
  }
  return s;
}

// The fork handlers hold the engine's lock across the fork: taken before
// it, let go after it in both processes.
void AtExit() { Engine::Get().CloseAll(); }
void BeforeFork() NO_THREAD_SAFETY_ANALYSIS { Engine::Get().LockForFork(); }
void AfterForkParent() NO_THREAD_SAFETY_ANALYSIS { Engine::Get().UnlockForFork(); }
void AfterForkChild() NO_THREAD_SAFETY_ANALYSIS {
  Engine::Get().UnlockForFork();
  Engine::Get().ForgetAfterFork();
}

bool IsBiasable(int op) {
  return (op >= RM_OP_GET_EQUAL && op <= RM_OP_GET_LAST) || op == RM_OP_GET_DIRECT || op == RM_OP_STEP_NEXT ||
         op == RM_OP_STEP_FIRST || op == RM_OP_STEP_LAST || op == RM_OP_STEP_PREVIOUS;
}

}  // namespace

Engine& Engine::Get() {
  // Never destroyed: atexit flushes it, and late callers still find it.
  static Engine* engine = [] {
    auto* e = new Engine();
    std::atexit(AtExit);
    pthread_atfork(BeforeFork, AfterForkParent, AfterForkChild);
    return e;
  }();
  return *engine;
}

Engine::Engine() : server_(MakeServerFiles()), env_(DefaultEnv()), settings_(SettingsFromEnvironment()) {
  // A write past the process's file-size limit (ulimit -f) is to answer
  // "disk full", not to kill the process: the signal is ignored unless the
  // program chose a handler of its own.
  struct sigaction current;
  if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
  }
  while (secret_ == 0) env_->Random(&secret_, sizeof secret_);
}

void Engine::SetEnv(Env* env) {
  MutexLock lock(&mu_);
  env_ = env ? env : DefaultEnv();
}

void Engine::SetSettings(const EngineSettings& settings) {
  MutexLock lock(&mu_);
  settings_ = settings;
}

EngineSettings Engine::Settings() {
  MutexLock lock(&mu_);
  return settings_;
}

void Engine::AbandonAll() {
  MutexLock lock(&mu_);
  transaction_ = false;
  transaction_files_.clear();
  for (Handle& h : handles_) {
    if (!h.open) continue;
    h.open = false;
    ++h.generation;
    h.file.reset();
    h.cur.Clear();
    h.single_lock = 0;
    h.multiple_locks.clear();
  }
  files_.clear();
  if (server_) server_->AbandonAll();
}

void Engine::LockForFork() {
  mu_.Lock();
  // No helper thread may be writing pages while the process forks.
  for (auto& w : files_) {
    if (auto f = w.lock()) f->JoinBackground();
  }
}

void Engine::StartFlusher() {
  if (flusher_running_) return;
  std::thread flusher;
  if (!env_->StartThread([this] { FlusherLoop(); }, &flusher)) {
    // No thread to be had: what the flusher would do once the files are
    // idle is done now, on the caller's thread, so that no batch or page
    // waits with the writer lock held and nobody to end it.
    for (auto& w : files_) {
      if (auto f = w.lock(); f && f->WantsFlusher()) f->HandOver();
    }
    return;
  }
  // The thread waits for the engine's lock, held by the caller.
  flusher_running_ = true;
  flusher.detach();
}

void Engine::FlusherLoop() {
  for (;;) {
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    MutexLock lock(&mu_);
    if (!flusher_running_) return;  // a fork's child has no such thread
    bool waiting = false;
    const uint64_t now = env_->NowMicros();
    const Status round = CatchAllocationFailure([&]() REQUIRES(mu_) {
      for (auto& w : files_) {
        auto f = w.lock();
        if (!f) continue;
        // A commit whose pages were on their way ends once they are in the
        // file, one whose pages were left for later once the file is idle;
        // then the writer lock goes when nothing else holds it.
        f->CatchUp(now);
        if (f->HoldingWriter() && f->HasChanges() && !f->InTransaction()) {
          if (f->ShouldHandOver(now)) {
            if (f->Flush() == kOk) f->ReleaseWriter();
          } else {
            waiting = true;
          }
        }
        if (f->BackgroundPending()) waiting = true;
      }
      return kOk;
    });
    if (round != kOk) waiting = true;  // no memory this round: the next one tries again
    if (!waiting) {
      flusher_running_ = false;
      return;
    }
  }
}

void Engine::ForgetAfterFork() {
  flusher_running_ = false;
  transaction_ = false;
  transaction_files_.clear();
  // The parent's files stay the parent's: drop them without a write. Their
  // descriptors close; the parent's locks live on in its own descriptors.
  for (Handle& h : handles_) {
    h.open = false;
    ++h.generation;
    h.file.reset();
    h.cur.Clear();
    h.single_lock = 0;
    h.multiple_locks.clear();
  }
  transaction_locks_.clear();
  files_.clear();
  if (server_) server_->ForgetAfterFork();
  secret_ ^= 0x9E3779B97F4A7C15ull;  // the parent's blocks mean nothing here
}

Status Engine::CloseAll() {
  MutexLock lock(&mu_);
  return CloseEverything();
}

std::shared_ptr<RecordFile> Engine::FileOf(const void* position_block) {
  MutexLock lock(&mu_);
  Handle* h = HandleOf(position_block);
  return h ? h->file : nullptr;
}

bool Engine::CheckOpenFile(const void* position_block, IntegrityReport* report) {
  MutexLock lock(&mu_);
  Handle* h = HandleOf(position_block);
  if (!h) return false;
  CheckIntegrity(*h->file, report);
  return true;
}

namespace {

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool HexTag(std::string_view s) {
  return s.size() == 16 &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// `side` is one of the names the engine gives the files beside `name`:
// .NAME.jnl, .NAME.shm, .NAME.TAG.new, .NAME.TAG.sjn or .TAG.sjn.
bool SideNameOf(std::string_view side, const std::string& name) {
  auto ends = [&](std::string_view tail) {
    return side.size() >= tail.size() && side.substr(side.size() - tail.size()) == tail;
  };
  if (side == "." + name + ".jnl" || side == "." + name + ".shm") return true;
  const std::string head = "." + name + ".";
  if ((ends(".new") || ends(".sjn")) && side.size() == head.size() + 16 + 4 && side.substr(0, head.size()) == head)
    return HexTag(side.substr(head.size(), 16));
  return ends(".sjn") && side.size() == 1 + 16 + 4 && side[0] == '.' && HexTag(side.substr(1, 16));
}

}  // namespace

bool Engine::IsSideFileOfOpenFile(const std::string& path) {
  const auto [dir, side] = SplitPath(path);
  if (side.empty() || side[0] != '.') return false;
  std::vector<std::string> open_paths;
  {
    MutexLock lock(&mu_);
    for (auto& w : files_) {
      if (auto f = w.lock()) open_paths.push_back(f->Path());
    }
  }
  for (const std::string& open : open_paths) {
    const auto [open_dir, name] = SplitPath(open);
    if (SideNameOf(side, name) && SameDirectory(dir, open_dir)) return true;
  }
  return false;
}

Handle* Engine::HandleOf(const void* block) {
  BlockName name;
  if (!ReadPositionBlock(block, secret_, &name)) return nullptr;
  return HandleNamed(name);
}

Handle* Engine::HandleNamed(const BlockName& name) {
  if (name.index >= handles_.size()) return nullptr;
  Handle& h = handles_[name.index];
  if (!h.open || h.generation != name.generation) return nullptr;
  return &h;
}

int16_t Engine::Call(const CallArgs& args) {
  MutexLock lock(&mu_);
  // No exception leaves the engine: the operations catch allocation
  // failures where they can undo what they began; one that gets this far
  // is still a status for the caller.
  ClearStatusDetail();
  const Status s = CatchAllocationFailure([&]() REQUIRES(mu_) { return Dispatch(args); });
  if (s == kOk) ClearStatusDetail();  // a failure made good on the way is no failure of the call
  // Pages a commit left on their way: the flusher ends that commit when
  // no later call does. (The operation is done whatever this meets.)
  CatchAllocationFailure([&]() REQUIRES(mu_) {
    if (RecordFile::BackgroundCommits() > 0) StartFlusher();
    return kOk;
  });
  return s;
}

Status Engine::Dispatch(const CallArgs& a) {
  int op = a.operation;
  if (op < 0) return RM_STATUS_INVALID_OPERATION;
  lock_bias_ = 0;
  if (op >= 100) {
    const int bias = op / 100 * 100;
    const int base = op % 100;
    if (bias > RM_LOCK_MULTIPLE_NOWAIT || !IsBiasable(base)) return RM_STATUS_INVALID_OPERATION;
    lock_bias_ = bias;
    op = base;
    // The data buffer's length as the caller gave it: a read that waited
    // for its lock reads the record again into the whole buffer.
    call_buffer_length_ = a.data_length ? *a.data_length : 0;
  }
  switch (op) {
    case RM_OP_OPEN:
      return Open(a);
    case RM_OP_CREATE:
      return Create(a);
    case RM_OP_STOP:
    case RM_OP_RESET:
      return CloseEverything();
    case RM_OP_VERSION:
      return Version(a);
    case RM_OP_BEGIN_TRANSACTION:
      return BeginTransaction();
    case RM_OP_END_TRANSACTION:
      return EndTransaction();
    case RM_OP_ABORT_TRANSACTION:
      return AbortTransaction();
    default:
      break;
  }
  if (op > RM_OP_CHECK_FILE) return RM_STATUS_INVALID_OPERATION;
  // The block is checked once: its check is a hash over the whole block.
  BlockName name;
  if (!ReadPositionBlock(a.position_block, secret_, &name)) return RM_STATUS_FILE_NOT_OPEN;
  if (name.index & kServerHandleBit) return ServerCall(a, op, name);
  Handle* h = HandleNamed(name);
  if (h == nullptr) return RM_STATUS_FILE_NOT_OPEN;
  switch (op) {
    case RM_OP_CLOSE:
      return Close(a, *h);
    case RM_OP_INSERT:
      return Insert(a, *h);
    case RM_OP_UPDATE:
      return Update(a, *h);
    case RM_OP_DELETE:
      return Delete(a, *h);
    case RM_OP_GET_EQUAL:
    case RM_OP_GET_NEXT:
    case RM_OP_GET_PREVIOUS:
    case RM_OP_GET_GREATER:
    case RM_OP_GET_GREATER_OR_EQUAL:
    case RM_OP_GET_LESS:
    case RM_OP_GET_LESS_OR_EQUAL:
    case RM_OP_GET_FIRST:
    case RM_OP_GET_LAST:
      return GetByKey(a, *h, op);
    case RM_OP_STAT:
      return Stat(a, *h);
    case RM_OP_GET_POSITION:
      return GetPosition(a, *h);
    case RM_OP_GET_DIRECT:
      return GetDirect(a, *h);
    case RM_OP_STEP_NEXT:
    case RM_OP_STEP_FIRST:
    case RM_OP_STEP_LAST:
    case RM_OP_STEP_PREVIOUS:
      return Step(a, *h, op);
    case RM_OP_UNLOCK:
      return Unlock(a, *h);
    case RM_OP_SET_OWNER:
      return SetOwner(a, *h);
    case RM_OP_CLEAR_OWNER:
      return ClearOwner(a, *h);
    case RM_OP_CREATE_SUPPLEMENTAL_INDEX:
      return CreateSupplementalIndex(a, *h);
    case RM_OP_DROP_SUPPLEMENTAL_INDEX:
      return DropSupplementalIndex(a, *h);
    case RM_OP_CHECK_FILE:
      return CheckFile(a, *h);
    default:
      return RM_STATUS_INVALID_OPERATION;
  }
}

Status Engine::ServerCall(const CallArgs& a, int op, BlockName name) {
  if (!server_) return RM_STATUS_FILE_NOT_OPEN;
  const Status s = server_->Call(a, op, lock_bias_, name);
  // The server lost the transaction's part on it: the whole transaction ends.
  if (server_->TakeTransactionLost() && transaction_) AbortTransaction();
  return s;
}

Status Engine::Open(const CallArgs& a) {
  if (a.position_block == nullptr) return RM_STATUS_FILE_NOT_OPEN;
  if (HandleOf(a.position_block) != nullptr) return RM_STATUS_OPERATION_NOT_ALLOWED;
  BlockName block_name;
  if (server_ && ReadPositionBlock(a.position_block, secret_, &block_name) && server_->IsOpen(block_name)) {
    return RM_STATUS_OPERATION_NOT_ALLOWED;
  }
  const std::string name = NameFrom(a);
  if (name.empty()) return RM_STATUS_INVALID_FILE_NAME;
  if (IsServerFileName(name)) {
    if (!server_) return RM_STATUS_INVALID_FILE_NAME;
    const Status s = server_->Open(a, name, secret_);
    if (server_->TakeTransactionLost() && transaction_) AbortTransaction();
    return s;
  }
  const int16_t mode = a.key_number;
  if (mode > 0 || mode < RM_MODE_EXCLUSIVE) return RM_STATUS_INVALID_OPERATION;
  const bool write = mode != RM_MODE_READ_ONLY;

  // Which file is it? Another handle of ours may have it open already.
  std::unique_ptr<File> probe;
  OpenOptions o;
  o.write = false;
  RM_TRY(env_->Open(name, o, &probe));
  const FileIdentity id = probe->Identity();
  probe.reset();
  std::shared_ptr<RecordFile> file;
  files_.erase(
      std::remove_if(files_.begin(), files_.end(), [](const std::weak_ptr<RecordFile>& w) { return w.expired(); }),
      files_.end());
  for (auto& w : files_) {
    auto f = w.lock();
    if (f && f->Identity() == id) file = f;
  }
  if (file) {
    int others = 0;
    for (const Handle& h : handles_) {
      if (!h.open || h.file != file) continue;
      ++others;
      if (h.mode == RM_MODE_EXCLUSIVE) return RM_STATUS_FILE_IN_USE;
    }
    if (mode == RM_MODE_EXCLUSIVE && others > 0) return RM_STATUS_FILE_IN_USE;
    if (file->Broken()) return RM_STATUS_IO_ERROR;
    if (write) RM_TRY(file->EnsureWritable());
    if (mode == RM_MODE_EXCLUSIVE) RM_TRY(file->MakeExclusive());
  } else {
    std::unique_ptr<RecordFile> opened;
    RM_TRY(RecordFile::Open(env_, name, write, mode == RM_MODE_EXCLUSIVE, settings_, &opened));
    file = std::move(opened);
    files_.push_back(file);
  }
  // The owner the data buffer carries (docs/engine-owners.md).
  OwnerAdmission admission;
  const Status admitted = AdmitOwner(*file, a.data, a.data_length, &admission);
  if (admitted != kOk) {
    // A file opened for this call only is closed again (its shared region goes with it).
    bool held = file->InTransaction();
    for (const Handle& other : handles_) held = held || (other.open && other.file == file);
    if (!held) file->Close();
    return admitted;
  }
  if (mode == RM_MODE_VERIFY) file->GetPager().SetVerifyWrites(true);
  uint32_t index = 0;
  while (index < handles_.size() && handles_[index].open) ++index;
  if (index == handles_.size()) handles_.emplace_back();
  Handle& h = handles_[index];
  h.open = true;
  h.mode = admission.read_only ? int16_t{RM_MODE_READ_ONLY} : mode;
  h.owner = admission.owner;
  h.file = file;
  h.cur.Clear();
  h.single_lock = 0;
  h.multiple_locks.clear();
  WritePositionBlock(a.position_block, {index, h.generation}, secret_);
  return kOk;
}

Status Engine::Close(const CallArgs& a, Handle& h) {
  ReleaseLocks(h);
  bool shared = false;
  for (const Handle& o : handles_) shared = shared || (&o != &h && o.open && o.file == h.file);
  Status s = kOk;
  if (!shared && !h.file->InTransaction()) {
    s = h.file->Close();
    // A close that could not save the file's changes leaves the handle
    // open, so that it can be tried again (unless the file is beyond it).
    if (s != kOk && !h.file->Broken()) return s;
  } else if (h.mode == RM_MODE_ACCELERATED) {
    s = h.file->Flush();
  }
  h.file.reset();
  h.open = false;
  ++h.generation;
  h.cur.Clear();
  ClearPositionBlock(a.position_block);
  return s;
}

Status Engine::CloseEverything() {
  if (transaction_) AbortTransaction();
  Status first = kOk;
  if (server_) first = server_->CloseAll();
  for (Handle& h : handles_) {
    if (!h.open) continue;
    ReleaseLocks(h);
    std::shared_ptr<RecordFile> file = std::move(h.file);
    h.open = false;
    ++h.generation;
    h.cur.Clear();
    bool shared = false;
    for (const Handle& o : handles_) shared = shared || (o.open && o.file == file);
    if (!shared) {
      Status s = file->Close();
      if (first == kOk) first = s;
    }
  }
  files_.clear();
  return first;
}

Status Engine::Create(const CallArgs& a) {
  const std::string name = NameFrom(a);
  if (name.empty()) return RM_STATUS_INVALID_FILE_NAME;
  if (IsServerFileName(name)) return server_ ? server_->Create(a, name) : Status{RM_STATUS_INVALID_FILE_NAME};
  if (a.key_number != RM_CREATE_REPLACE && a.key_number != RM_CREATE_NO_REPLACE) {
    return RM_STATUS_INVALID_OPERATION;
  }
  if (a.data == nullptr || a.data_length == nullptr) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  const bool replace = a.key_number == RM_CREATE_REPLACE;
  if (replace) {
    std::unique_ptr<File> probe;
    OpenOptions o;
    o.write = false;
    if (env_->Open(name, o, &probe) == kOk) {
      const FileIdentity id = probe->Identity();
      for (auto& w : files_) {
        auto f = w.lock();
        if (f && f->Identity() == id) return RM_STATUS_FILE_IN_USE;
      }
    }
  }
  return RecordFile::Create(env_, name, a.data, *a.data_length, replace);
}

Status Engine::Stat(const CallArgs& a, Handle& h) {
  return Reading(h, [&]() REQUIRES(mu_) -> Status {
    const size_t need = h.file->StatSize();
    if (a.data == nullptr || a.data_length == nullptr || *a.data_length < need) {
      return RM_STATUS_DATA_BUFFER_TOO_SHORT;
    }
    h.file->FillStat(a.data);
    *a.data_length = static_cast<uint16_t>(need);
    return kOk;
  });
}

Status Engine::CheckFile(const CallArgs& a, Handle& h) {
  if (a.key_number < 0 || a.key_number > 2) return RM_STATUS_INVALID_KEY_NUMBER;
  if (a.data == nullptr || a.data_length == nullptr || *a.data_length < RM_CHECK_TEXT) {
    return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  }
  if (a.key_number == 2) {
    // The cache's state in this process: no page is read, so no retry.
    if (*a.data_length < RM_CHECK_CACHE_END) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
    RecordFile& f = *h.file;
    Store64(a.data + RM_CHECK_COMMIT_NUMBER, f.Header().commit_number);
    Store32(a.data + RM_CHECK_RECORDS, f.Header().record_count);
    Store32(a.data + RM_CHECK_PAGES, f.Header().page_count);
    Store32(a.data + RM_CHECK_PROBLEMS, 0);
    Store32(a.data + RM_CHECK_CHANGED_PAGES, static_cast<uint32_t>(f.GetPager().DirtyCount()));
    Store32(a.data + RM_CHECK_CACHE_PAGES, static_cast<uint32_t>(f.GetPager().Capacity()));
    *a.data_length = RM_CHECK_CACHE_END;
    return kOk;
  }
  return Reading(h, [&]() REQUIRES(mu_) -> Status {
    IntegrityReport report;
    if (a.key_number == 1) {
      CheckIntegrity(*h.file, &report);
    } else {
      report.records = h.file->Header().record_count;
      report.pages = h.file->Header().page_count;
    }
    const uint16_t room = *a.data_length;
    Store64(a.data + RM_CHECK_COMMIT_NUMBER, h.file->Header().commit_number);
    Store32(a.data + RM_CHECK_RECORDS, report.records);
    Store32(a.data + RM_CHECK_PAGES, report.pages);
    Store32(a.data + RM_CHECK_PROBLEMS, static_cast<uint32_t>(report.problems.size()));
    size_t used = RM_CHECK_TEXT;
    for (const std::string& problem : report.problems) {
      if (used + problem.size() + 1 > room) break;
      std::memcpy(a.data + used, problem.data(), problem.size());
      used += problem.size();
      a.data[used++] = '\n';
    }
    *a.data_length = static_cast<uint16_t>(used);
    return kOk;
  });
}

Status Engine::Version(const CallArgs& a) {
  if (a.data == nullptr || a.data_length == nullptr || *a.data_length < 5) {
    return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  }
  Store16(a.data, kVersionNumber);
  Store16(a.data + 2, kRevisionNumber);
  a.data[4] = kProductLetter;
  *a.data_length = 5;
  return kOk;
}

}  // namespace moldar::engine
