// Our engine: the bulk steps in accelerated mode (each writing step one
// transaction), the durable inserts after
// reopening in the normal mode.
#include "backend.h"
#include "engine_file.h"

namespace moldar::bench {
namespace {

class EngineBackend : public Backend {
 public:
  ~EngineBackend() override { Close(); }
  const char* Name() const override { return "ours"; }

  bool Create(const std::string& dir) override {
    path_ = dir + "/engine.dat";
    return Check(file_.Create(path_), "create") && Check(file_.Open(path_, RM_MODE_ACCELERATED), "open");
  }

  // A writing step runs as one transaction on the accelerated file, as it
  // does on the peers, so that its commit (and sync) is part of its time.
  bool BeginBatch(bool writes) override {
    in_batch_ = writes;
    return !writes || Check(EngineFile::Transaction(RM_OP_BEGIN_TRANSACTION), "begin transaction");
  }
  bool EndBatch() override {
    if (!in_batch_) return true;
    in_batch_ = false;
    return Check(EngineFile::Transaction(RM_OP_END_TRANSACTION), "end transaction");
  }

  bool Reopen() override {
    return Check(file_.Close(), "close") && Check(file_.Open(path_, RM_MODE_ACCELERATED), "open");
  }
  // The accelerated file commits its batch as it needs room and at the
  // close, which is part of the step's time.
  bool BeginBulk() override { return true; }
  bool EndBulk() override { return Check(file_.Close(), "close"); }

  bool Insert(const Record& r) override { return Check(file_.Insert(r), "insert"); }

  bool ScanKey0(ScanCheck* check) override { return Scan(0, check, &ScanCheck::ByKey0); }
  bool ScanKey1(ScanCheck* check) override { return Scan(1, check, &ScanCheck::ByKey1); }

  bool ScanPhysical(ScanCheck* check) override {
    int16_t status = file_.Get(RM_OP_STEP_FIRST, 0);
    for (; status == 0; status = file_.Get(RM_OP_STEP_NEXT, 0)) check->Physical(file_.CurrentRecord());
    return status == RM_STATUS_END_OF_FILE || Check(status, "step");
  }

  bool GetEqual(int32_t key0, Record* out) override {
    if (!Find(key0)) return false;
    *out = file_.CurrentRecord();
    return true;
  }

  bool UpdateKey1(int32_t key0, const uint8_t new_key1[kKey1Size]) override {
    if (!Find(key0)) return false;
    Record r = file_.CurrentRecord();
    std::memcpy(r.Key1(), new_key1, kKey1Size);
    return Check(file_.Update(r), "update");
  }

  bool DeleteByKey0(int32_t key0) override { return Find(key0) && Check(file_.Delete(), "delete"); }

  bool StartDurable(int variant, std::string* label) override {
    error_.clear();
    if (variant != 0) return false;
    *label = "normal mode";
    return Check(file_.Close(), "close") && Check(file_.Open(path_, RM_MODE_NORMAL), "open normal");
  }

  bool DurableInsert(const Record& r) override { return Insert(r); }

  void Close() override { file_.Close(); }

 private:
  bool Check(int16_t status, const char* what) {
    if (status == 0) return true;
    error_ = std::string(what) + ": status " + std::to_string(status);
    return false;
  }

  bool Find(int32_t key0) {
    const int16_t status = file_.GetEqualKey0(key0);
    if (status == RM_STATUS_KEY_NOT_FOUND) {
      error_.clear();
      return false;
    }
    return Check(status, "get equal");
  }

  bool Scan(int16_t key, ScanCheck* check, void (ScanCheck::*visit)(const Record&)) {
    int16_t status = file_.Get(RM_OP_GET_FIRST, key);
    for (; status == 0; status = file_.Get(RM_OP_GET_NEXT, key)) (check->*visit)(file_.CurrentRecord());
    return status == RM_STATUS_END_OF_FILE || Check(status, "get next");
  }

  EngineFile file_;
  std::string path_;
  bool in_batch_ = false;
};

}  // namespace

std::unique_ptr<Backend> MakeEngineBackend(std::string*) { return std::make_unique<EngineBackend>(); }

}  // namespace moldar::bench
