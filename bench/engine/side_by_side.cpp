/*
 * Drives one workload through several stores, times it and reports the figures. BulkSteps turns
 * the workload into an ordered list of steps, RunStep brackets and times one step on one store,
 * and RunWorkloads loops over steps, rounds and stores, collecting results that PrintTable later
 * lays out. Success travels as an empty string from a step's body through Timed, which derives the
 * ok flag from it. The order of steps matters: the reads expect the full set of records, while the
 * closing checks subtract the deleted ones. The store named "ours" is the base of the ratios.
 */
#include "side_by_side.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "sync_baseline.h"

namespace moldar::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Times `body` over `count` operations; `body` returns an empty string on
// success, else what went wrong.
StepResult Timed(const std::string& step, size_t count, const std::function<std::string()>& body) {
  StepResult r;
  r.step = step;
  r.count = count;
  const auto start = Clock::now();
  r.note = body();
  const auto end = Clock::now();
  // An empty note is the success signal, so a body must return some text for a failure to be
  // noticed.
  r.ok = r.note.empty();
  const double ns = std::chrono::duration<double, std::nano>(end - start).count();
  // A step without operations reports 0 instead of dividing by zero. Otherwise 2,000,000 ns over
  // 1000 operations gives 2000 ns each.
  r.ns_per_op = count ? ns / static_cast<double>(count) : 0;
  return r;
}

// A durable insert's frame in our journal: its header, four page records
// (the file header, a data page, a leaf of each key) and the trailer.
constexpr size_t kDurableFrameBytes = 64 + 4 * (16 + 4096) + 16;

// Relies on the backends leaving Error() empty when a key was simply not found, so an empty error
// is worded as that case. The index is the position in the step's loop, not a key.
std::string Failure(Backend& b, const char* what, size_t index) {
  std::string text = std::string(what) + " #" + std::to_string(index);
  text += b.Error().empty() ? ": record not found" : ": " + b.Error();
  return text;
}

std::string FormatNs(double ns) {
  char buf[32];
  // Microseconds start at 100000 ns: 250000 prints as "250 us", 99999 still as "99999 ns", and
  // 12.34 as "12.3 ns".
  if (ns >= 100000) {
    std::snprintf(buf, sizeof buf, "%.0f us", ns / 1000);
  } else if (ns >= 100) {
    std::snprintf(buf, sizeof buf, "%.0f ns", ns);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f ns", ns);
  }
  return buf;
}

// One step's figures as soon as every store has run it, so that a long
// run shows them as it goes: each store's time per operation (its peak
// memory growth for a bulk step) and each peer's time over ours.
void PrintStepLine(const std::vector<std::string>& stores, const std::vector<StepResult>& results) {
  // Looked up in a pass of its own, because peers listed before "ours" need its time for their
  // ratio too. It stays null when our step did not run or failed, and then no ratios are printed.
  const StepResult* ours = nullptr;
  for (size_t i = 0; i < stores.size(); ++i) {
    if (stores[i] == "ours" && !results[i].step.empty() && results[i].ok) ours = &results[i];
  }
  std::printf("   ");
  for (size_t i = 0; i < stores.size(); ++i) {
    const StepResult& r = results[i];
    // An empty step name marks a store that did not run this step; RunWorkloads leaves such
    // entries default-constructed.
    if (r.step.empty()) continue;
    // The temporary strings behind c_str() live until the end of the full expression, so they
    // outlast the printf call.
    std::printf(" %s %s", stores[i].c_str(),
                r.ok ? FormatNs(r.ns_per_op).c_str() : ("FAILED (" + r.note + ")").c_str());
    if (r.ok && r.peak_growth_mb >= 0) std::printf(" (+%.0f MB)", r.peak_growth_mb);
    // Comparing addresses keeps our own entry from getting a ratio. A peer at 300 ns against our
    // 200 ns prints [1.50x].
    if (r.ok && ours && &r != ours && ours->ns_per_op > 0) std::printf(" [%.2fx]", r.ns_per_op / ours->ns_per_op);
    std::printf(";");
  }
  std::printf("\n");
  std::fflush(stdout);
}

// The count is checked first, so a short scan is reported as such even if it was also out of
// order. The physical scan passes false for ordered_key, as it promises no key order.
std::string CheckScan(const ScanCheck& c, size_t expected, bool ordered_key) {
  if (c.count != expected) {
    return "read " + std::to_string(c.count) + " records, expected " + std::to_string(expected);
  }
  if (ordered_key && !c.ordered) return "records out of key order";
  return {};
}

}  // namespace

namespace {

// How a step is run.
enum class Kind {
  kBatch,      // bracketed as one batch (one transaction)
  kFirstPass,  // once, right after the store was closed and opened again
  kBulk,       // on the bulk store, without a transaction, its close timed
};

// One step of the workload: its body runs on one store and returns an
// empty string on success, else what went wrong.
struct Step {
  std::string name;
  size_t count;
  bool writes;
  bool repeatable;  // reads only: may run again on the same data
  // Holds only the operations themselves; RunStep adds the begin and the commit or close around
  // them.
  std::function<std::string(Backend&)> body;
  Kind kind = Kind::kBatch;
};

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when unknown.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  // The colon is part of the prefix, so a field whose name merely starts with the same letters
  // does not match. For "VmRSS:   1234 kB" the number read is 1234.
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      std::istringstream value(line.substr(prefix.size()));
      long kb = -1;
      value >> kb;
      return kb;
    }
  }
  return -1;
}

// Lowers the process's peak resident memory to its present size, so that
// VmHWM afterwards gives the peak of what follows.
bool ResetPeakMemory() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  // The stream buffers the write, so a refusal by the kernel shows in the stream's state only
  // after the flush.
  out.flush();
  return static_cast<bool>(out);
}

// Builds the whole list in running order: insert, the four first-pass reads, the same four reads
// warm, update, delete, then the three bulk writes, 14 steps in all. The bodies capture the
// workload by reference, so it must outlive the returned list.
std::vector<Step> BulkSteps(const Workload& w) {
  const size_t n = w.config.records;
  // Makes a body from a pointer to one of the scan methods. It captures n by value, because the
  // local variable is gone by the time the body runs.
  auto scan = [n](bool (Backend::*fn)(ScanCheck*), bool ordered) {
    return [n, fn, ordered](Backend& b) -> std::string {
      ScanCheck check;
      if (!(b.*fn)(&check)) return "scan: " + b.Error();
      return CheckScan(check, n, ordered);
    };
  };
  std::vector<Step> steps;
  // The kind is left out of these initializers and so falls back to kBatch; the copies made
  // further down override it.
  steps.push_back({"insert", n, true, false, [&w, n](Backend& b) -> std::string {
                     Record r;
                     for (size_t i = 0; i < n; ++i) {
                       w.MakeRecord(i, &r);
                       if (!b.Insert(r)) return Failure(b, "insert", i);
                     }
                     return {};
                   }});
  steps.push_back({"scan along key 0", n, false, true, scan(&Backend::ScanKey0, true)});
  steps.push_back({"scan along key 1", n, false, true, scan(&Backend::ScanKey1, true)});
  steps.push_back({"step in physical order", n, false, true, scan(&Backend::ScanPhysical, false)});
  steps.push_back({"get equal (random)", w.lookups.size(), false, true, [&w](Backend& b) -> std::string {
                     Record r;
                     for (size_t i = 0; i < w.lookups.size(); ++i) {
                       if (!b.GetEqual(w.lookups[i], &r)) return Failure(b, "get", i);
                       // A lookup that succeeds with the wrong record would otherwise count as a
                       // fast, correct read.
                       if (r.Key0() != w.lookups[i]) return "get returned another record";
                     }
                     return {};
                   }});
  // Runs after the reads and before the deletes, so the scans see the inserted records unchanged
  // and the update keys are looked up while no record has been deleted yet.
  steps.push_back({"update changing key 1", w.update_keys.size(), true, false, [&w](Backend& b) -> std::string {
                     uint8_t k1[kKey1Size];
                     for (size_t i = 0; i < w.update_keys.size(); ++i) {
                       Workload::Key1Text(w.update_groups[i], k1);
                       if (!b.UpdateKey1(w.update_keys[i], k1)) return Failure(b, "update", i);
                     }
                     return {};
                   }});
  // The later checks expect exactly one record fewer per entry here, so the delete keys must be
  // distinct and present.
  steps.push_back({"delete by key 0", w.delete_keys.size(), true, false, [&w](Backend& b) -> std::string {
                     for (size_t i = 0; i < w.delete_keys.size(); ++i) {
                       if (!b.DeleteByKey0(w.delete_keys[i])) return Failure(b, "delete", i);
                     }
                     return {};
                   }});
  // The first pass: each reading step once right after the store opened
  // its files again, before the warm rounds.
  std::vector<Step> first;
  for (const Step& step : steps) {
    if (!step.repeatable) continue;
    Step once = step;
    once.name = "first " + step.name;
    // Without this the copy would run for several rounds, and later rounds would no longer be a
    // first pass.
    once.repeatable = false;
    once.kind = Kind::kFirstPass;
    first.push_back(std::move(once));
  }
  // Inserted at position 1, directly behind the insert step, since the first pass needs the
  // records in place but must come before the warm reads.
  steps.insert(steps.begin() + 1, first.begin(), first.end());
  // The bulk mode: the writing steps again on the bulk store, without a
  // transaction.
  std::vector<Step> bulk;
  // Collected in a separate vector, because appending to steps while looping over it could
  // invalidate the loop's iterators. The first-pass copies are skipped here, as they do not write.
  for (const Step& step : steps) {
    if (!step.writes) continue;
    Step again = step;
    // Keeps the first word only: "update changing key 1" becomes "update, no transaction". For
    // "insert" find returns npos and the whole name is kept. The suffix also keeps names distinct,
    // which FindStep needs to tell the two modes apart.
    again.name = step.name.substr(0, step.name.find(' ')) + ", no transaction";
    again.kind = Kind::kBulk;
    bulk.push_back(std::move(again));
  }
  steps.insert(steps.end(), bulk.begin(), bulk.end());
  return steps;
}

// A step on one store, timed: bracketed as one batch (one transaction),
// or as a bulk step (BeginBulk, EndBulk).
StepResult RunStep(Backend& b, const Step& step) {
  // Reopening happens before the clock starts, so its cost is not part of the first-pass figure.
  if (step.kind == Kind::kFirstPass && !b.Reopen()) {
    return StepResult{step.name, step.count, 0, false, "reopen: " + b.Error()};
  }
  if (step.kind == Kind::kBulk) {
    // The peak must be lowered before the step begins; otherwise VmHWM could still show the high
    // mark of an earlier step.
    const bool measured = ResetPeakMemory();
    const long before = StatusKb("VmRSS");
    StepResult r = Timed(step.name.c_str(), step.count, [&b, &step]() -> std::string {
      if (!b.BeginBulk()) return "begin: " + b.Error();
      std::string failure = step.body(b);
      if (!failure.empty()) return failure;
      // Inside the timed body on purpose: work a store puts off until its close counts towards its
      // time.
      if (!b.EndBulk()) return "close: " + b.Error();
      return {};
    });
    const long peak = StatusKb("VmHWM");
    // Growth is recorded only if the reset and both readings worked. With 100000 kB before and a
    // peak of 151200 kB, it is 51200 / 1024 = 50 MB. Clamping at 0 matters because a negative
    // value means "not measured".
    if (measured && before >= 0 && peak >= 0)
      r.peak_growth_mb = static_cast<double>(std::max(0L, peak - before)) / 1024;
    return r;
  }
  return Timed(step.name.c_str(), step.count, [&b, &step]() -> std::string {
    if (!b.BeginBatch(step.writes)) return "begin: " + b.Error();
    std::string failure = step.body(b);
    if (!failure.empty()) return failure;
    // The commit is timed along with the operations, so its cost is spread over the step's count.
    if (!b.EndBatch()) return "commit: " + b.Error();
    return {};
  });
}

// The durable inserts, then the untimed check, on one store.
void RunDurable(Backend& b, const Workload& w, const std::string& dir, StoreResult* result) {
  // Runs the variants one after another on the main store until StartDurable declines or an insert
  // fails. The records of all variants add up in the same store, which the closing check takes
  // into account.
  const size_t n = w.config.records;
  // The disk's own price of a sync, under the conditions the durable
  // inserts meet: the steps before them leave the disk busy for a while.
  result->sync_baseline_us = TimeSyncedWrite(dir, 500, &result->sync_baseline_note);
  if (result->store == "ours" && result->sync_baseline_us >= 0) {
    std::string why;
    result->sync_frame_us = TimeSyncedWrite(dir, 500, &why, kDurableFrameBytes);
  }
  bool ok = true;
  size_t durable_done = 0;
  for (int variant = 0; ok; ++variant) {
    std::string label;
    if (!b.StartDurable(variant, &label)) {
      // StartDurable returning false has two meanings: with an empty error the variants are
      // exhausted, with a text the switch failed and is recorded as a failed result.
      if (!b.Error().empty()) {
        result->durable.push_back({"", StepResult{"durable insert", 0, 0, false, b.Error()}});
      }
      break;
    }
    // Record numbers continue where the previous variant stopped. With 1000 records and 100
    // durable inserts, variant 0 writes numbers 1000 to 1099 and variant 1 writes 1100 to 1199.
    const size_t first = n + durable_done;
    const size_t count = w.config.durable_inserts;
    StepResult r = Timed("durable insert", count, [&]() -> std::string {
      Record rec;
      for (size_t i = 0; i < count; ++i) {
        w.MakeRecord(first + i, &rec);
        if (!b.DurableInsert(rec)) return Failure(b, "durable insert", i);
      }
      return {};
    });
    durable_done += count;
    ok = r.ok;
    result->durable.push_back({label, r});
  }
  // After a failed insert the number of stored records is no longer known, so the check is skipped
  // and final_check stays empty, which the table shows as "not run".
  if (!ok) return;
  // Untimed: every store must end with the same records, in key 1 order.
  const size_t expected = n - w.delete_keys.size() + durable_done;
  // As an example, 1000 records less 100 deleted plus two variants of 100 inserts must give 1100.
  ScanCheck check;
  if (!b.BeginBatch(false) || !b.ScanKey1(&check) || !b.EndBatch()) {
    result->final_check = "final scan failed: " + b.Error();
  } else {
    result->final_check = CheckScan(check, expected, true);
    if (result->final_check.empty()) {
      result->final_check = std::to_string(expected) + " records at the end, in key order";
    }
  }
}

}  // namespace

// Results keep the order of the stores, so the same index serves both vectors and the two flag
// vectors. A store that fails a step sits out the later ones while the others carry on.
std::vector<StoreResult> RunWorkloads(const std::vector<StoreUnderTest>& stores, const Workload& w) {
  std::vector<StoreResult> results(stores.size());
  std::vector<bool> ok(stores.size(), true);
  // Kept apart from ok so that a failure in the bulk store does not stop the main store's durable
  // inserts. A failed main store, however, also ends its bulk steps.
  std::vector<bool> bulk_ok(stores.size(), true);
  for (size_t i = 0; i < stores.size(); ++i) {
    results[i].store = stores[i].backend->Name();
    if (!stores[i].backend->Create(stores[i].dir)) {
      results[i].unavailable = "create failed: " + stores[i].backend->Error();
      ok[i] = false;
    }
    // A store without a bulk backend is left out silently; only a failed creation leaves a
    // message.
    if (stores[i].bulk == nullptr || !stores[i].bulk->Create(stores[i].bulk_dir)) {
      if (stores[i].bulk) results[i].bulk_check = "create failed: " + stores[i].bulk->Error();
      bulk_ok[i] = false;
    }
  }
  bool first_bulk = true;
  for (const Step& step : BulkSteps(w)) {
    std::printf("  %s ...\n", step.name.c_str());
    std::fflush(stdout);
    // A read_rounds of 0 still gives one round, so every step is measured at least once.
    const size_t rounds = step.repeatable ? std::max<size_t>(1, w.config.read_rounds) : 1;
    std::vector<StepResult> best(stores.size());
    for (size_t round = 0; round < rounds; ++round) {
      for (size_t i = 0; i < stores.size(); ++i) {
        if (step.kind == Kind::kBulk) {
          // The bulk store was closed by the step before (its insert
          // finds it open, as created).
          if (!ok[i] || !bulk_ok[i]) continue;
          Backend& b = *stores[i].bulk;
          if (!first_bulk && !b.Reopen()) {
            best[i] = StepResult{step.name, step.count, 0, false, "reopen: " + b.Error()};
            bulk_ok[i] = false;
            continue;
          }
          // Stored without comparing rounds, as bulk steps are not repeatable and run just once.
          best[i] = RunStep(b, step);
          if (!best[i].ok) bulk_ok[i] = false;
          continue;
        }
        if (!ok[i]) continue;
        StepResult r = RunStep(*stores[i].backend, step);
        if (!r.ok) ok[i] = false;
        // Round 0 must always be taken, because the default entry holds 0 ns and no real time
        // would beat it. A failing round replaces an earlier good one, so the failure is what gets
        // reported.
        if (round == 0 || !r.ok || r.ns_per_op < best[i].ns_per_op) best[i] = std::move(r);
      }
    }
    // Cleared only after the loop over the stores, so that each store's bulk insert finds its
    // files open as created.
    if (step.kind == Kind::kBulk) first_bulk = false;
    std::vector<std::string> names;
    for (const StoreResult& r : results) names.push_back(r.store);
    // Has to come before the loop below, which moves the entries out of best.
    PrintStepLine(names, best);
    for (size_t i = 0; i < stores.size(); ++i) {
      if (!best[i].step.empty()) results[i].steps.push_back(std::move(best[i]));
    }
  }
  // Untimed: the bulk store holds what the main store held before its
  // durable inserts, in key 1 order. Then it goes, with its files' room.
  for (size_t i = 0; i < stores.size(); ++i) {
    if (stores[i].bulk == nullptr) continue;
    Backend& b = *stores[i].bulk;
    if (ok[i] && bulk_ok[i]) {
      const size_t expected = w.config.records - w.delete_keys.size();
      ScanCheck check;
      // The last bulk step ended with the store closed, so it is opened again for the scan.
      if (!b.Reopen() || !b.BeginBatch(false) || !b.ScanKey1(&check) || !b.EndBatch()) {
        results[i].bulk_check = "final scan failed: " + b.Error();
        bulk_ok[i] = false;
      } else {
        results[i].bulk_check = CheckScan(check, expected, true);
        if (!results[i].bulk_check.empty()) bulk_ok[i] = false;
        if (results[i].bulk_check.empty()) results[i].bulk_check = std::to_string(expected) + " records, in key order";
      }
    }
    b.Close();
  }
  for (size_t i = 0; i < stores.size(); ++i) {
    if (ok[i]) {
      std::printf("  durable inserts on %s ...\n", results[i].store.c_str());
      std::fflush(stdout);
      RunDurable(*stores[i].backend, w, stores[i].dir, &results[i]);
      std::printf("   ");
      for (const auto& [label, r] : results[i].durable) {
        std::printf(" [%s] %s;", label.c_str(), r.ok ? FormatNs(r.ns_per_op).c_str() : "FAILED");
      }
      if (results[i].sync_baseline_us >= 0) {
        std::printf(" one 4 KB write + fdatasync %.0f us", results[i].sync_baseline_us);
      }
      if (results[i].sync_frame_us >= 0) {
        std::printf(", one %zu-byte write + fdatasync %.0f us", kDurableFrameBytes, results[i].sync_frame_us);
      }
      std::printf("\n");
      std::fflush(stdout);
    }
    stores[i].backend->Close();
  }
  return results;
}

namespace {

// Returns a pointer into the store's own vector, valid as long as that vector is not changed. Null
// means the store has no such step, which Cell and Ratio print as "-".
const StepResult* FindStep(const StoreResult& s, const std::string& step) {
  for (const StepResult& r : s.steps) {
    if (r.step == step) return &r;
  }
  return nullptr;
}

const StepResult* FindDurable(const StoreResult& s, size_t variant) {
  return variant < s.durable.size() ? &s.durable[variant].second : nullptr;
}

std::string Cell(const StepResult* r) {
  if (r == nullptr) return "-";
  if (!r->ok) return "FAILED";
  return FormatNs(r->ns_per_op);
}

// Gives a figure only when both sides succeeded and our time is above zero, which also rules out a
// division by zero. A peer at 300 ns against our 200 ns gives "1.50x".
std::string Ratio(const StepResult* ours, const StepResult* peer) {
  if (!ours || !peer || !ours->ok || !peer->ok || ours->ns_per_op <= 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2fx", peer->ns_per_op / ours->ns_per_op);
  return buf;
}

}  // namespace

void PrintTable(const std::vector<StoreResult>& results, const WorkloadConfig& config) {
  std::printf(
      "\nSide-by-side workload: %zu records of %zu bytes, key 0 unique Integer(4) in random "
      "order, key 1 String(20) with %u values\n",
      config.records, kRecordSize, kKey1Groups);
  std::printf(
      "Time per operation (each step on every store in turn; \"first\": once right after the store opened its "
      "files again; the other reading steps the fastest of %zu rounds on a warm cache; \"no transaction\": "
      "ours in accelerated mode without Begin/End Transaction, its close timed, the peers one transaction "
      "and their close); ratio = peer's time / ours (above 1: ours is faster)\n\n",
      config.read_rounds);
  const StoreResult* ours = nullptr;
  std::vector<const StoreResult*> peers;
  for (const StoreResult& r : results) {
    if (r.store == "ours") {
      ours = &r;
    } else {
      peers.push_back(&r);
    }
  }
  std::printf("%-30s %9s %12s", "step", "count", "ours");
  for (const StoreResult* p : peers) std::printf(" %12s", p->store.c_str());
  for (const StoreResult* p : peers) std::printf(" %12s", (p->store + "/ours").c_str());
  std::printf("\n");

  auto row = [&](const std::string& name, size_t count, const StepResult* mine,
                 const std::vector<const StepResult*>& theirs) {
    std::printf("%-30s %9zu %12s", name.c_str(), count, Cell(mine).c_str());
    for (const StepResult* t : theirs) std::printf(" %12s", Cell(t).c_str());
    for (const StepResult* t : theirs) std::printf(" %12s", Ratio(mine, t).c_str());
    std::printf("\n");
  };
  // Stands in when no result is named "ours": lookups in it find nothing, so our column shows "-"
  // without extra null checks.
  const StoreResult empty;
  const StoreResult& o = ours ? *ours : empty;
  // Gathers the step names over all stores in order of first appearance, because a store that
  // failed early lacks the later steps.
  std::vector<std::string> steps;
  for (const StoreResult& r : results) {
    for (const StepResult& s : r.steps) {
      if (std::find(steps.begin(), steps.end(), s.step) == steps.end()) steps.push_back(s.step);
    }
  }
  for (const std::string& step : steps) {
    std::vector<const StepResult*> theirs;
    size_t count = 0;
    for (const StoreResult* p : peers) {
      theirs.push_back(FindStep(*p, step));
      if (theirs.back()) count = theirs.back()->count;
    }
    // Our own count wins; a peer's count is used only if we have no result for the step.
    if (const StepResult* mine = FindStep(o, step)) count = mine->count;
    row(step, count, FindStep(o, step), theirs);
  }
  // Durable inserts: each peer's variants in turn against our normal mode.
  size_t variants = 0;
  for (const StoreResult* p : peers) variants = std::max(variants, p->durable.size());
  for (size_t v = 0; v < variants; ++v) {
    std::vector<const StepResult*> theirs;
    std::string name = "durable insert";
    for (const StoreResult* p : peers) {
      theirs.push_back(FindDurable(*p, v));
      if (v > 0 && v < p->durable.size()) {
        // Cuts the label at its first comma, so "WAL, synchronous FULL" from the SQLite store
        // gives the row name "durable (SQLite WAL)".
        const std::string& label = p->durable[v].first;
        name = "durable (" + p->store + " " + label.substr(0, label.find(',')) + ")";
      }
    }
    row(name, config.durable_inserts, FindDurable(o, 0), theirs);
  }

  std::printf("\n");
  for (const StoreResult& r : results) {
    std::printf("%-7s ", r.store.c_str());
    if (!r.unavailable.empty()) {
      std::printf("not measured: %s\n", r.unavailable.c_str());
      continue;
    }
    for (const StepResult& s : r.steps) {
      if (!s.ok) std::printf("%s FAILED: %s; ", s.step.c_str(), s.note.c_str());
    }
    for (const auto& [label, s] : r.durable) {
      if (!s.ok) std::printf("durable insert FAILED: %s; ", s.note.c_str());
    }
    std::printf("durable inserts:");
    for (const auto& [label, s] : r.durable) std::printf(" [%s]", label.c_str());
    std::printf("; check: %s", r.final_check.empty() ? "not run" : r.final_check.c_str());
    if (!r.bulk_check.empty()) std::printf("; bulk store: %s", r.bulk_check.c_str());
    std::printf("\n");
  }
  // Memory of the bulk steps.
  std::printf("\nresident memory growth during the bulk steps (peak over the start, MB):\n");
  for (const StoreResult& r : results) {
    bool any = false;
    for (const StepResult& s : r.steps) {
      if (s.peak_growth_mb < 0) continue;
      // The store's name goes before its first figure and a comma before each further one; a store
      // with no measured step prints no line.
      std::printf("%s%s %s %.0f", any ? "," : "", any ? "" : (r.store + ":").c_str(), s.step.c_str(), s.peak_growth_mb);
      any = true;
    }
    if (any) std::printf("\n");
  }
  std::fflush(stdout);
}

}  // namespace moldar::bench
