#include "side_by_side.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "sync_baseline.h"

namespace moldar::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Times `body` over `count` operations; `body` returns an empty string on
// success, else what went wrong.
StepResult Timed(const char* step, size_t count, const std::function<std::string()>& body) {
  StepResult r;
  r.step = step;
  r.count = count;
  const auto start = Clock::now();
  r.note = body();
  const auto end = Clock::now();
  r.ok = r.note.empty();
  const double ns = std::chrono::duration<double, std::nano>(end - start).count();
  r.ns_per_op = count ? ns / static_cast<double>(count) : 0;
  return r;
}

std::string Failure(Backend& b, const char* what, size_t index) {
  std::string text = std::string(what) + " #" + std::to_string(index);
  text += b.error().empty() ? ": record not found" : ": " + b.error();
  return text;
}

std::string CheckScan(const ScanCheck& c, size_t expected, bool ordered_key) {
  if (c.count != expected) {
    return "read " + std::to_string(c.count) + " records, expected " + std::to_string(expected);
  }
  if (ordered_key && !c.ordered) return "records out of key order";
  return {};
}

}  // namespace

namespace {

// One step of the workload: its body runs on one store and returns an
// empty string on success, else what went wrong.
struct Step {
  const char* name;
  size_t count;
  bool writes;
  bool repeatable;  // reads only: may run again on the same data
  std::function<std::string(Backend&)> body;
};

std::vector<Step> BulkSteps(const Workload& w) {
  const size_t n = w.config.records;
  auto scan = [n](bool (Backend::*fn)(ScanCheck*), bool ordered) {
    return [n, fn, ordered](Backend& b) -> std::string {
      ScanCheck check;
      if (!(b.*fn)(&check)) return "scan: " + b.error();
      return CheckScan(check, n, ordered);
    };
  };
  std::vector<Step> steps;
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
                       if (r.key0() != w.lookups[i]) return "get returned another record";
                     }
                     return {};
                   }});
  steps.push_back({"update changing key 1", w.update_keys.size(), true, false, [&w](Backend& b) -> std::string {
                     uint8_t k1[kKey1Size];
                     for (size_t i = 0; i < w.update_keys.size(); ++i) {
                       Workload::Key1Text(w.update_groups[i], k1);
                       if (!b.UpdateKey1(w.update_keys[i], k1)) return Failure(b, "update", i);
                     }
                     return {};
                   }});
  steps.push_back({"delete by key 0", w.delete_keys.size(), true, false, [&w](Backend& b) -> std::string {
                     for (size_t i = 0; i < w.delete_keys.size(); ++i) {
                       if (!b.DeleteByKey0(w.delete_keys[i])) return Failure(b, "delete", i);
                     }
                     return {};
                   }});
  return steps;
}

// A step on one store, bracketed as one batch (one transaction), timed.
StepResult RunStep(Backend& b, const Step& step) {
  return Timed(step.name, step.count, [&b, &step]() -> std::string {
    if (!b.BeginBatch(step.writes)) return "begin: " + b.error();
    std::string failure = step.body(b);
    if (!failure.empty()) return failure;
    if (!b.EndBatch()) return "commit: " + b.error();
    return {};
  });
}

// The durable inserts, then the untimed check, on one store.
void RunDurable(Backend& b, const Workload& w, const std::string& dir, StoreResult* result) {
  const size_t n = w.config.records;
  // The disk's own price of a sync, under the conditions the durable
  // inserts meet: the steps before them leave the disk busy for a while.
  result->sync_baseline_us = TimeSyncedWrite(dir, 500, &result->sync_baseline_note);
  bool ok = true;
  size_t durable_done = 0;
  for (int variant = 0; ok; ++variant) {
    std::string label;
    if (!b.StartDurable(variant, &label)) {
      if (!b.error().empty()) {
        result->durable.push_back({"", StepResult{"durable insert", 0, 0, false, b.error()}});
      }
      break;
    }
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
  if (!ok) return;
  // Untimed: every store must end with the same records, in key 1 order.
  const size_t expected = n - w.delete_keys.size() + durable_done;
  ScanCheck check;
  if (!b.BeginBatch(false) || !b.ScanKey1(&check) || !b.EndBatch()) {
    result->final_check = "final scan failed: " + b.error();
  } else {
    result->final_check = CheckScan(check, expected, true);
    if (result->final_check.empty()) {
      result->final_check = std::to_string(expected) + " records at the end, in key order";
    }
  }
}

}  // namespace

std::vector<StoreResult> RunWorkloads(const std::vector<StoreUnderTest>& stores, const Workload& w) {
  std::vector<StoreResult> results(stores.size());
  std::vector<bool> ok(stores.size(), true);
  for (size_t i = 0; i < stores.size(); ++i) {
    results[i].store = stores[i].backend->Name();
    if (!stores[i].backend->Create(stores[i].dir)) {
      results[i].unavailable = "create failed: " + stores[i].backend->error();
      ok[i] = false;
    }
  }
  for (const Step& step : BulkSteps(w)) {
    std::printf("  %s ...\n", step.name);
    std::fflush(stdout);
    const size_t rounds = step.repeatable ? std::max<size_t>(1, w.config.read_rounds) : 1;
    std::vector<StepResult> best(stores.size());
    for (size_t round = 0; round < rounds; ++round) {
      for (size_t i = 0; i < stores.size(); ++i) {
        if (!ok[i]) continue;
        StepResult r = RunStep(*stores[i].backend, step);
        if (!r.ok) ok[i] = false;
        if (round == 0 || !r.ok || r.ns_per_op < best[i].ns_per_op) best[i] = std::move(r);
      }
    }
    for (size_t i = 0; i < stores.size(); ++i) {
      if (!best[i].step.empty()) results[i].steps.push_back(std::move(best[i]));
    }
  }
  for (size_t i = 0; i < stores.size(); ++i) {
    if (ok[i]) {
      std::printf("  durable inserts on %s ...\n", results[i].store.c_str());
      std::fflush(stdout);
      RunDurable(*stores[i].backend, w, stores[i].dir, &results[i]);
    }
    stores[i].backend->Close();
  }
  return results;
}

namespace {

std::string FormatNs(double ns) {
  char buf[32];
  if (ns >= 100000) {
    std::snprintf(buf, sizeof buf, "%.0f us", ns / 1000);
  } else if (ns >= 100) {
    std::snprintf(buf, sizeof buf, "%.0f ns", ns);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f ns", ns);
  }
  return buf;
}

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
      "Time per operation (warm cache; each step on every store in turn, the reading steps the fastest "
      "of %zu rounds); ratio = peer's time / ours (above 1: ours is faster)\n\n",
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
  std::printf("%-24s %9s %12s", "step", "count", "ours");
  for (const StoreResult* p : peers) std::printf(" %12s", p->store.c_str());
  for (const StoreResult* p : peers) std::printf(" %12s", (p->store + "/ours").c_str());
  std::printf("\n");

  auto row = [&](const std::string& name, size_t count, const StepResult* mine,
                 const std::vector<const StepResult*>& theirs) {
    std::printf("%-24s %9zu %12s", name.c_str(), count, Cell(mine).c_str());
    for (const StepResult* t : theirs) std::printf(" %12s", Cell(t).c_str());
    for (const StepResult* t : theirs) std::printf(" %12s", Ratio(mine, t).c_str());
    std::printf("\n");
  };
  const StoreResult empty;
  const StoreResult& o = ours ? *ours : empty;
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
    std::printf("; check: %s\n", r.final_check.empty() ? "not run" : r.final_check.c_str());
  }
  std::fflush(stdout);
}

}  // namespace moldar::bench
