// exchange_bench: `moldar export` and `moldar import` of N records as CSV
// against the sqlite3 shell's `-csv` export and `.import` of the same data,
// and `moldar save` and `moldar load` against cp of the same bytes. Every
// step runs the real programs as a user would; each is timed once, best of
// three for the short cp. Prints one table: seconds, and the peer's time
// divided by ours (above 1 means ours is faster).
//
//   exchange_bench [--records N] [--dir DIRECTORY]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

double Seconds(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int rc = std::system(command.c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (rc != 0) {
    std::fprintf(stderr, "exchange_bench: failed (%d): %s\n", rc, command.c_str());
    std::exit(1);
  }
  return s;
}

double Best(const std::string& command, int runs) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(command));
  return best;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// N records of 100 bytes as a sequential file: a unique integer id, a
// name, an amount in packed decimal, a date, and text.
void WriteRecords(const std::string& path, long n) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 random(100);
  static const char* const k_names[] = {"Parker", "Reed", "Ortiz", "Novak", "Lindqvist", "Moreau", "Sato", "Okafor"};
  std::string r(100, ' ');
  for (long i = 0; i < n; ++i) {
    std::fill(r.begin(), r.end(), ' ');
    const uint32_t id = static_cast<uint32_t>(i + 1);
    std::memcpy(r.data(), &id, 4);
    const char* name = k_names[random() % 8];
    std::memcpy(r.data() + 4, name, std::strlen(name));
    // 6-byte packed decimal, 2 places: 11 digits and a sign.
    uint64_t cents = random() % 100000000;
    for (int k = 5; k >= 0; --k) {
      const unsigned low = k == 5 ? 0x0C : static_cast<unsigned>(cents % 10);
      if (k != 5) cents /= 10;
      const unsigned high = static_cast<unsigned>(cents % 10);
      cents /= 10;
      r[static_cast<size_t>(24 + k)] = static_cast<char>(high << 4 | low);
    }
    r[30] = static_cast<char>(1 + random() % 28);
    r[31] = static_cast<char>(1 + random() % 12);
    const uint16_t year = static_cast<uint16_t>(1950 + random() % 70);
    std::memcpy(r.data() + 32, &year, 2);
    char note[40];
    std::snprintf(note, sizeof note, "order %lu, %s", static_cast<unsigned long>(random() % 100000), name);
    std::memcpy(r.data() + 34, note, std::strlen(note));
    out << "100," << r << "\r\n";
  }
  out << '\x1A';
}

void Row(const char* step, double ours, const char* peer, double theirs) {
  std::printf("%-28s %9.2f s   %-26s %9.2f s   %6.2f\n", step, ours, peer, theirs, theirs / ours);
}

}  // namespace

int main(int argc, char** argv) {
  long records = 1000000;
  std::string dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--records") == 0) records = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
  }
  if (records <= 0) return 2;
  if (std::system("command -v sqlite3 > /dev/null") != 0) {
    std::fprintf(stderr, "exchange_bench: the sqlite3 shell is not installed (scripts/install-deps)\n");
    return 1;
  }
  if (dir.empty()) {
    char templ[] = "/tmp/exchange-bench-XXXXXX";
    if (::mkdtemp(templ) == nullptr) return 1;
    dir = templ;
  }
  const std::string moldar = MOLDAR_BINARY;
  auto at = [&](const char* name) { return Quote(dir + "/" + name); };
  WriteRecords(dir + "/records.seq", records);
  {
    std::ofstream desc(dir + "/data.desc");
    desc << "record-length 100\npage-size 4096\nkey 1 4 integer\n";
    std::ofstream layout(dir + "/data.layout");
    layout << "id 1 4 integer\nname 5 20 string\namount 25 6 money\nday 31 4 date\nnote 35 66 string\n";
    std::ofstream clone_layout(dir + "/copy.layout");
    clone_layout << "id 1 4 integer\nname 5 20 string\namount 25 6 money\nday 31 4 date\nnote 35 66 string\n";
  }
  const std::string q = " --quiet";
  Seconds(moldar + " create " + at("data.dat") + " " + at("data.desc"));
  const double load = Seconds(moldar + " load " + at("data.dat") + " " + at("records.seq") + q);
  const double cp_seq = Best("cp " + at("records.seq") + " " + at("records.cp"), 3);
  const double save = Seconds(moldar + " save " + at("data.dat") + " " + at("saved.seq") + q);
  const double cp_dat = Best("cp " + at("data.dat") + " " + at("data.cp"), 3);
  const double exported = Seconds(moldar + " export " + at("data.dat") + " > " + at("data.csv") + q);
  const double sqlite_import = Seconds("sqlite3 " + at("peer.db") + " '.import --csv " + dir + "/data.csv t'");
  const double sqlite_export =
      Seconds("sqlite3 -csv -header " + at("peer.db") + " 'select * from t' > " + at("peer.csv"));
  Seconds(moldar + " clone " + at("data.dat") + " " + at("copy.dat"));
  const double imported = Seconds(moldar + " import " + at("copy.dat") + " " + at("data.csv") + q);
  const bool same = std::system(("cmp -s " + at("records.seq") + " " + at("saved.seq")).c_str()) == 0;

  std::printf("exchange_bench: %ld records of 100 bytes (ratio: the peer's time / ours)\n", records);
  Row("moldar export --format csv", exported, "sqlite3 -csv select", sqlite_export);
  Row("moldar import (csv)", imported, "sqlite3 .import --csv", sqlite_import);
  Row("moldar save", save, "cp of the record file", cp_dat);
  Row("moldar load", load, "cp of the sequential file", cp_seq);
  std::printf("saved file equals the loaded one: %s\n", same ? "yes" : "NO");
  std::filesystem::remove_all(dir);
  return same ? 0 : 1;
}
