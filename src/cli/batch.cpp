/*
 * Runs one job on a keyed record file from the command line, with results on stdout, messages and
 * progress on stderr, and an exit code that scripts can test. RunBatch finds the word in
 * kCommands, ParseArgs fills a BatchArgs from the remaining arguments, and the job function for
 * the word does the work; export and import are handed to RunExport and RunImport. A job usually
 * builds a BatchPolicy and a KeyedFile, opens it through OpenWithOwner, and tests the file's
 * status after a call, since failures are kept in the file object and not thrown. A status has to
 * be looked at before the next call on the same file replaces it.
 */
#include "cli/batch.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/batch_internal.h"
#include "cli/description.h"
#include "record/file_layout.h"
#include "record/key_table.h"
#include "record/record_layout.h"
#include "record/scratch_buffers.h"
#include "record/sequential_file.h"
#include "record/status_text.h"

namespace moldar::cli {
namespace {

using record::FileCheck;
using record::FileSpecBuffer;
using record::KeyedFile;

// One row of the command table, from which argument checking, the usage lines and the help text
// are all driven.
struct CommandInfo {
  std::string_view word;
  size_t positional;       // how many names it takes
  std::string_view usage;  // after the word
  // Option names without dashes, separated by single blanks, as Allows splits them. --quiet is not
  // listed because ParseArgs accepts it for every command before it asks Allows.
  std::string_view options;
};

// The order of the rows is the order of the help text. A new row also needs its own branch in
// RunBatch, where a word without one ends up in RunImport.
constexpr std::array<CommandInfo, 11> kCommands{{
    {"stat", 1, "FILE [--json]", "json"},
    {"verify", 1, "FILE [--json]", "json"},
    {"describe", 1, "FILE", ""},
    {"create", 2, "FILE DESCRIPTION", ""},
    {"clone", 2, "FILE NEWFILE", ""},
    {"save", 2, "FILE OUTPUT", ""},
    {"load", 2, "FILE INPUT", ""},
    {"recover", 2, "FILE NEWFILE", ""},
    {"copy", 2, "FILE NEWFILE", ""},
    {"export", 1, "FILE [--layout L] [--format csv|jsonl|json] [--key N]", "layout format key"},
    {"import", 2, "FILE INPUT [--layout L] [--format csv|jsonl|json]", "layout format"},
}};

// Exact, case-sensitive match. The pointer goes into the static table, so it stays valid for the
// whole run; nullptr means that the word is no batch command.
const CommandInfo* FindCommand(std::string_view word) {
  for (const CommandInfo& c : kCommands) {
    if (c.word == word) return &c;
  }
  return nullptr;
}

// Returns kExitUsage so that a caller can print and leave in one statement. The views are copied
// into strings because %s needs a terminating zero, which a string_view does not promise.
int Usage(const CommandInfo& info, const std::string& message) {
  std::fprintf(stderr, "moldar %s: %s\nusage: moldar %s %s\n", std::string(info.word).c_str(), message.c_str(),
               std::string(info.word).c_str(), std::string(info.usage).c_str());
  return kExitUsage;
}

// Compares whole words, so "form" is not taken for "format". For "key" in "layout format key" two
// words are cut off the front before the third matches; an empty list allows nothing.
bool Allows(const CommandInfo& info, std::string_view option) {
  std::string_view list = info.options;
  while (!list.empty()) {
    const size_t space = list.find(' ');
    // For the last word `space` is npos, and substr then takes all that is left.
    if (list.substr(0, space) == option) return true;
    if (space == std::string_view::npos) break;
    list.remove_prefix(space + 1);
  }
  return false;
}

// Parses the arguments after the word; kExitDone or kExitUsage.
int ParseArgs(const CommandInfo& info, std::span<const std::string> rest, BatchArgs* args) {
  args->command = std::string(info.word);
  // Set by a bare "--"; whatever follows is a name, so a file called "--json" can still be given.
  bool options_end = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    // A lone "-" stands for a standard stream, and an argument with a single dash, such as "-x",
    // is taken as a file name too.
    if (options_end || a == "-" || !a.starts_with("--")) {
      args->positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    std::string name = a.substr(2);
    // Kept apart from an empty string: "--layout=" has a value, the empty one, and so does not
    // swallow the next argument, while "--layout" does. "--format=csv" is split into "format" and
    // "csv".
    std::optional<std::string> value;
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    // With a value, as in "--quiet=1", this test fails and the argument is refused below as an
    // unknown option.
    if (name == "quiet" && !value) {
      args->quiet = true;
      continue;
    }
    if (!Allows(info, name)) return Usage(info, "unknown option '" + a + "'");
    if (name == "json") {
      if (value) return Usage(info, "--json takes no value");
      args->json = true;
      continue;
    }
    if (!value) {
      if (i + 1 >= rest.size()) return Usage(info, "--" + name + " needs a value");
      // Moves the loop past the value, which is taken as it stands even when it begins with
      // dashes.
      value = rest[++i];
    }
    if (name == "layout") {
      args->layout = *value;
    } else if (name == "format") {
      if (*value != "csv" && *value != "jsonl" && *value != "json") {
        return Usage(info, "--format is csv, jsonl or json, not '" + *value + "'");
      }
      args->format = *value;
    } else if (name == "key") {
      char* end = nullptr;
      const long k = std::strtol(value->c_str(), &end, 10);
      // The empty value is tested by itself because strtol then leaves `end` on the terminating
      // zero, as after a good number. "3x" stops at the x and is refused; a number too large for
      // long is clamped to its limit and fails the range test.
      if (value->empty() || *end != '\0' || k < 0 || k > static_cast<long>(record::kMaxKeys)) {
        return Usage(info, "--key is a key number from 1 to 24 (0 for physical order)");
      }
      args->key = static_cast<int>(k);
    }
  }
  // Counted after the loop, since options may stand before, between or after the names.
  if (args->positional.size() != info.positional) {
    return Usage(info, args->positional.size() < info.positional ? "missing file name" : "too many file names");
  }
  for (const std::string& p : args->positional) {
    if (p.empty()) return Usage(info, "an empty file name");
  }
  return kExitDone;
}

// Two lower-case digits, high half first: 0x2a gives "2a", 5 gives "05".
std::string Hex2(uint8_t b) {
  static constexpr char kHex[] = "0123456789abcdef";
  return {kHex[b >> 4], kHex[b & 15]};
}

// Joins the names of the set bits with commas in table order, whatever the bit values, for
// instance "duplicates,modifiable". A bit outside the table adds nothing, so "none" means that no
// named bit is set.
std::string KeyFlagsText(uint16_t flags) {
  static constexpr std::array<std::pair<uint16_t, std::string_view>, 10> kNames{{
      {RM_KEY_DUPLICATES, "duplicates"},
      {RM_KEY_MODIFIABLE, "modifiable"},
      {RM_KEY_BINARY, "binary"},
      {RM_KEY_NULL, "null"},
      {RM_KEY_SEGMENTED, "segmented"},
      {RM_KEY_ALT_COLLATING, "alt-collating"},
      {RM_KEY_DESCENDING, "descending"},
      {RM_KEY_SUPPLEMENTAL, "supplemental"},
      {RM_KEY_EXTENDED_TYPE, "extended-type"},
      {RM_KEY_MANUAL, "manual"},
  }};
  std::string text;
  for (const auto& [bit, name] : kNames) {
    if ((flags & bit) == 0) continue;
    if (!text.empty()) text += ",";
    text += name;
  }
  return text.empty() ? "none" : text;
}

// Opens and closes the file just to get the system's reason for a failure. Load calls it first, so
// that an unreadable input is reported before the record file is opened for writing.
bool Readable(const BatchArgs& args, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Complain(args, path + ": " + std::strerror(errno));
    return false;
  }
  ::close(fd);
  return true;
}

// Turns "-" into a device path because the sequential save and load are given a path, not a
// stream. Create reads std::cin itself and does not need this.
std::string StreamPath(const std::string& name, bool output) {
  if (name != "-") return name;
  return output ? "/dev/stdout" : "/dev/stdin";
}

// Goes to stderr, so that it does not mix with the data when the output of a job is stdout.
void Summary(const BatchArgs& args, const std::string& text) {
  if (!args.quiet) std::fprintf(stderr, "moldar %s: %s\n", args.command.c_str(), text.c_str());
}

// Closes a file the job wrote to; false after a message.
bool CloseWritten(const BatchArgs& args, KeyedFile& file, const std::string& what) {
  // Closed explicitly, not left to the destructor, so that a failing close can still change the
  // exit code. `what` tells the user what the failure means for the data.
  file.Close();
  if (file.Status() != 0) {
    Complain(args, file.Name() + ": closing: " + StatusMessage(file.Status()) + "; " + what);
    return false;
  }
  return true;
}

// Prints the file's definition and counters, as one line of JSON or as aligned text; both forms
// are built from the same decoded header and key list.
int Stat(const BatchArgs& args) {
  BatchPolicy policy;
  KeyedFile file(args.positional[0], &policy);
  if (!OpenWithOwner(args, file, RM_MODE_READ_ONLY)) return kExitFailed;
  FileSpecBuffer definition{};
  file.Stat(definition);
  if (CallFailed(args, file, file.Name())) return kExitFailed;
  // The length left by the Stat call, which tells ReadDefinitionKeys how much of the buffer to
  // work with; it is fetched before any further call on the file.
  const uint16_t length = file.DataLength();
  const record::FileSpecHeader h = record::ReadFileSpecHeader(definition);
  const record::DefinitionKeys defined = record::ReadDefinitionKeys(definition, length, h.number_of_keys);
  if (args.json) {
    nlohmann::ordered_json j;
    j["file"] = file.Name();
    j["record_length"] = h.record_length;
    j["page_size"] = h.page_size;
    j["keys"] = h.number_of_keys;
    j["records"] = h.number_of_records;
    j["file_flags"] = h.file_flags;
    j["unused_pages"] = h.unused_pages;
    nlohmann::ordered_json keys = nlohmann::ordered_json::array();
    for (const std::vector<record::KeySegmentSpec>& key : defined.keys) {
      nlohmann::ordered_json parts = nlohmann::ordered_json::array();
      for (const record::KeySegmentSpec& seg : key) {
        nlohmann::ordered_json p;
        p["position"] = seg.position;
        p["length"] = seg.length;
        // The type byte is translated just for segments with the extended-type flag; the others
        // are shown as "untyped".
        p["type"] = (seg.flags & RM_KEY_EXTENDED_TYPE) != 0 ? std::string(record::FieldTypeName(seg.type))
                                                            : std::string("untyped");
        p["flags"] = seg.flags;
        p["null_value"] = seg.null_value;
        p["distinct_values"] = seg.distinct_values;
        parts.push_back(p);
      }
      keys.push_back(parts);
    }
    j["key_segments"] = keys;
    std::fputs((j.dump() + "\n").c_str(), stdout);
    return kExitDone;
  }
  std::string t;
  t += "file           " + file.Name() + "\n";
  t += "record length  " + std::to_string(h.record_length) + "\n";
  t += "page size      " + std::to_string(h.page_size) + "\n";
  t += "keys           " + std::to_string(h.number_of_keys) + "\n";
  t += "records        " + std::to_string(h.number_of_records) + "\n";
  char flags[8];
  // Padded to four hex digits, so 9 appears as 0009; the JSON form gives the plain number instead.
  std::snprintf(flags, sizeof flags, "%04x", h.file_flags);
  t += "file flags     " + std::string(flags) + "\n";
  t += "unused pages   " + std::to_string(h.unused_pages) + "\n";
  for (size_t k = 0; k < defined.keys.size(); ++k) {
    // Keys and segments are numbered from 1 for the reader: "key 1 segment 2" is
    // defined.keys[0][1].
    for (size_t part = 1; part <= defined.keys[k].size(); ++part) {
      const record::KeySegmentSpec& seg = defined.keys[k][part - 1];
      t += "key " + std::to_string(k + 1) + " segment " + std::to_string(part) + ": position " +
           std::to_string(seg.position) + ", length " + std::to_string(seg.length) + ", type " +
           ((seg.flags & RM_KEY_EXTENDED_TYPE) != 0 ? std::string(record::FieldTypeName(seg.type))
                                                    : std::string("untyped")) +
           ", flags " + KeyFlagsText(seg.flags) + ", null " + Hex2(seg.null_value) + ", distinct values " +
           std::to_string(seg.distinct_values) + "\n";
    }
  }
  std::fputs(t.c_str(), stdout);
  return kExitDone;
}

// Statuses of an open that mean the file itself is damaged.
bool DamageStatus(int16_t status) {
  // Separates exit code 3 from 1 in Verify. A status outside this list, such as a wrong owner
  // name, says nothing about the state of the file and counts as a failed job.
  return status == RM_STATUS_IO_ERROR || status == RM_STATUS_NOT_A_RECORD_FILE ||
         status == RM_STATUS_SUPPLEMENTAL_INDEX_DAMAGED || status == RM_STATUS_UNRECOVERABLE;
}

// Ends with kExitDone for a file without problems, kExitDamage when problems were found or a
// damage status came back, and kExitFailed when the check could not be made.
int Verify(const BatchArgs& args) {
  BatchPolicy policy;
  KeyedFile file(args.positional[0], &policy);
  FileCheck check;
  bool opened = OpenWithOwner(args, file, RM_MODE_READ_ONLY);
  // OpenWithOwner has already printed its message. With a damage status the job goes on, so that a
  // script reading stdout still gets a report.
  if (!opened && !DamageStatus(file.Status())) return kExitFailed;
  if (opened) {
    file.CheckFile(true, &check);
    // When the check itself breaks off there is no report on stdout, just the message and the exit
    // code.
    if (CallFailed(args, file, file.Name())) return DamageStatus(file.Status()) ? kExitDamage : kExitFailed;
  } else {
    // A file that cannot be opened is reported as one problem, in the same form as those CheckFile
    // finds.
    check.problem_count = 1;
    check.problems.push_back("the file cannot be opened: " + StatusMessage(file.Status()));
  }
  if (args.json) {
    nlohmann::ordered_json j;
    j["file"] = file.Name();
    j["ok"] = check.problem_count == 0;
    j["records"] = check.records;
    j["pages"] = check.pages;
    j["problem_count"] = check.problem_count;
    j["problems"] = check.problems;
    std::fputs((j.dump() + "\n").c_str(), stdout);
  } else {
    std::string t =
        file.Name() + ": " + std::to_string(check.records) + " records, " + std::to_string(check.pages) + " pages: ";
    if (check.problem_count == 0) {
      t += "no damage found\n";
    } else {
      t += std::to_string(check.problem_count) + (check.problem_count == 1 ? " problem\n" : " problems\n");
      for (const std::string& p : check.problems) t += "  " + p + "\n";
      // The list may be shorter than the count: 120 problems with 100 listed end in "(20 more)".
      // In JSON the difference shows between problem_count and the length of problems.
      if (check.problems.size() < check.problem_count) {
        t += "  (" + std::to_string(check.problem_count - check.problems.size()) + " more)\n";
      }
    }
    std::fputs(t.c_str(), stdout);
  }
  return check.problem_count == 0 ? kExitDone : kExitDamage;
}

// Hands FormatDescription the raw definition together with the length that Stat returned, before
// another call can change either.
int Describe(const BatchArgs& args) {
  BatchPolicy policy;
  KeyedFile file(args.positional[0], &policy);
  if (!OpenWithOwner(args, file, RM_MODE_READ_ONLY)) return kExitFailed;
  FileSpecBuffer definition{};
  file.Stat(definition);
  if (CallFailed(args, file, file.Name())) return kExitFailed;
  std::fputs(FormatDescription(definition, file.DataLength()).c_str(), stdout);
  return kExitDone;
}

// The description is read and parsed completely before the record file is touched, so an error in
// the text leaves no half-made file behind.
int Create(const BatchArgs& args) {
  const std::string& source = args.positional[1];
  std::string text;
  if (source == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
      Complain(args, source + ": " + std::strerror(errno));
      return kExitFailed;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  FileSpecBuffer definition{};
  uint16_t length = 0;
  DescriptionError error;
  if (!ParseDescription(text, &definition, &length, &error)) {
    // Names the description as the subject, since the error lies in its text; failures after this
    // point are reported under the record file's name.
    Complain(args, (source == "-" ? std::string("standard input") : source) + ": " + error.Text());
    return kExitFailed;
  }
  BatchPolicy policy;
  KeyedFile file(args.positional[0], &policy);
  // With NO_REPLACE an existing file of that name makes the call fail instead of being
  // overwritten.
  file.CreateFromSpec(definition, length, RM_CREATE_NO_REPLACE);
  if (CallFailed(args, file, file.Name())) return kExitFailed;
  return kExitDone;
}

// Makes a new file from the definition of an open one; CopyOnce begins with the same call and then
// fills in the records.
int Clone(const BatchArgs& args) {
  BatchPolicy policy;
  KeyedFile file(args.positional[0], &policy);
  if (!OpenWithOwner(args, file, RM_MODE_READ_ONLY)) return kExitFailed;
  file.CloneTo(args.positional[1], RM_CREATE_NO_REPLACE);
  // The status of CloneTo is kept in the source object, so the new file's name is passed as the
  // subject of the message.
  if (CallFailed(args, file, args.positional[1])) return kExitFailed;
  return kExitDone;
}

// Gives 0 when the check fails, which StderrProgress takes as an unknown total: the progress line
// then has no time left, and the job goes on.
uint32_t RecordCount(KeyedFile& file) {
  FileCheck check;
  file.CheckFile(false, &check);
  return file.Status() == 0 ? check.records : 0;
}

// "status N: text", or "I/O error N: text" for a DOS code.
std::string OutcomeMessage(const record::BulkOutcome& outcome) {
  // One number field serves both kinds of code, and dos_error tells which wording fits it.
  return (outcome.dos_error ? "I/O error " : "status ") + std::to_string(outcome.status) + ": " +
         record::BulkFailureText(outcome);
}

// Writes the records to a sequential file or stdout. The progress total comes from a count made
// beforehand.
int Save(const BatchArgs& args) {
  BatchPolicy policy;
  KeyedFile file(args.positional[0], &policy);
  if (!OpenWithOwner(args, file, RM_MODE_READ_ONLY)) return kExitFailed;
  StderrProgress progress(args, "saved", RecordCount(file));
  const record::BulkOutcome outcome = file.SaveToSequential(StreamPath(args.positional[1], true), &progress);
  // Clears the progress line before anything else goes to stderr; otherwise the message would
  // start in the middle of it.
  progress.Finish();
  if (!outcome.Ok()) {
    Complain(args, args.positional[1] + ": " + OutcomeMessage(outcome) + "; stopped after " +
                       std::to_string(outcome.stored) + " records");
    return kExitFailed;
  }
  std::string summary = std::to_string(outcome.stored) + " records saved";
  // Steps that could not read a record are mentioned in the summary but do not change the exit
  // code.
  if (outcome.unread > 0) summary += ", " + std::to_string(outcome.unread) + " steps could not read a record";
  Summary(args, summary);
  return kExitDone;
}

// Adds the entries of a sequential file to an existing record file. The total is passed as 0
// because the number of entries is not known beforehand, so no time left is shown.
int Load(const BatchArgs& args) {
  const std::string input = StreamPath(args.positional[1], false);
  if (!Readable(args, input)) return kExitFailed;
  BatchPolicy policy;
  KeyedFile file(args.positional[0], &policy);
  if (!OpenWithOwner(args, file, RM_MODE_ACCELERATED)) return kExitFailed;
  StderrProgress progress(args, "loaded", 0);
  const record::BulkOutcome outcome = file.LoadFromSequential(input, &progress);
  progress.Finish();
  const std::string kept = std::to_string(outcome.stored) + " records loaded and kept";
  // Closed before the outcome is examined, because records stored before a stop stay in the file
  // and depend on the close as well. When the close fails, its message is the one printed.
  if (!CloseWritten(args, file, "records loaded may be lost")) return kExitFailed;
  if (!outcome.Ok()) {
    // Without an entry number from the load, the entry after the last stored one is named: 41
    // stored gives entry 42.
    const int32_t entry = outcome.stopped_at_entry > 0 ? outcome.stopped_at_entry : outcome.stored + 1;
    Complain(args,
             args.positional[1] + ": entry " + std::to_string(entry) + ": " + OutcomeMessage(outcome) + "; " + kept);
    return kExitFailed;
  }
  Summary(args, std::to_string(outcome.stored) + " records loaded");
  return kExitDone;
}

// Saves what can still be read from a file, so unreadable records are reported in the counts and
// do not by themselves fail the job.
int Recover(const BatchArgs& args) {
  BatchPolicy policy;
  KeyedFile file(args.positional[0], &policy);
  if (!OpenWithOwner(args, file, RM_MODE_READ_ONLY)) return kExitFailed;
  const uint32_t total = RecordCount(file);
  StderrProgress progress(args, "recovered", total);
  const record::BulkOutcome outcome = file.Recover(args.positional[1], &progress);
  progress.Finish();
  const uint32_t saved = static_cast<uint32_t>(outcome.stored);
  // The file's own count says how many the walk missed; where that count
  // is itself wrong, the steps that failed.
  const uint32_t unread = total > saved ? total - saved : static_cast<uint32_t>(outcome.unread);
  const std::string counts = std::to_string(saved) + " records saved, " + std::to_string(unread) + " could not be read";
  if (!outcome.Ok()) {
    Complain(args, args.positional[1] + ": " + OutcomeMessage(outcome) + "; " + counts);
    return kExitFailed;
  }
  Summary(args, counts);
  return kExitDone;
}

// Copies every record of `source` into the new file `target` in physical
// order; the target is replaced when `replace`. The number copied, or -1
// after a message.
int64_t CopyOnce(const BatchArgs& args, KeyedFile& source, const std::string& target, bool replace,
                 StderrProgress& progress) {
  // Creates the target with the source's definition; a failure is kept in `source`, although it
  // concerns the target.
  source.CloneTo(target, replace ? RM_CREATE_REPLACE : RM_CREATE_NO_REPLACE);
  if (CallFailed(args, source, target)) return -1;
  BatchPolicy policy;
  // Both objects work on one data buffer, so a record read from the source is already in place for
  // the insert. Each record must therefore be inserted before the next is read, and `source` must
  // outlive `copy`.
  KeyedFile copy(target, &policy, source.DataBuffer(), source.DataBufferSize());
  copy.Open(RM_MODE_ACCELERATED, "");
  if (CallFailed(args, copy, target)) return -1;
  int64_t count = 0;
  progress.ShowCount(0);
  source.GetRecord(RM_OP_STEP_FIRST, 0);
  while (source.Status() == 0) {
    // The lengths are set anew for each record, from the read just made, as they may differ from
    // one record to the next.
    copy.SetDataLength(source.DataLength());
    copy.SetRecordLength(source.DataLength());
    copy.Insert();
    if (CallFailed(args, copy, target + ": record " + std::to_string(count + 1))) return -1;
    ++count;
    // Spares most records the clock reading in ShowCount; the call after the loop brings the count
    // up to date, so that 47 records do not stay at 40.
    if (count % 10 == 0) progress.ShowCount(static_cast<int32_t>(count));
    source.GetRecord(RM_OP_STEP_NEXT, 0);
  }
  // The loop stops on any status but 0, and just end of file means that the whole source was read.
  if (source.Status() != RM_STATUS_END_OF_FILE) {
    Complain(args, source.Name() + ": after record " + std::to_string(count) + ": " + StatusMessage(source.Status()));
    return -1;
  }
  if (!CloseWritten(args, copy, "the copy is not whole")) return -1;
  progress.ShowCount(static_cast<int32_t>(count));
  return count;
}

int Copy(const BatchArgs& args) {
  BatchPolicy policy;
  KeyedFile file(args.positional[0], &policy);
  if (!OpenWithOwner(args, file, RM_MODE_READ_ONLY)) return kExitFailed;
  // A walk that no commit overtook read one state of the file; one that a
  // commit overtook is made again, after a pause that grows, a few times
  // at most, so that it lands in a quiet moment of the writers.
  constexpr int kTries = 12;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    // Waits 5 ms before the second try, 10 ms before the third and 55 ms before the twelfth, 330
    // ms in all.
    if (attempt > 0) ::usleep(static_cast<useconds_t>(5000 * attempt));
    FileCheck before;
    // Taken before the walk begins, so a commit between this check and the first read also shows
    // up as a change, at the price of one more try.
    file.CheckFile(false, &before);
    if (CallFailed(args, file, file.Name())) return kExitFailed;
    StderrProgress progress(args, "copied", before.records);
    // The first try refuses to overwrite a file that was there before; later ones must replace the
    // target left by the try before.
    const int64_t count = CopyOnce(args, file, args.positional[1], attempt > 0, progress);
    progress.Finish();
    // An error ends the job at once; further tries are for changed commit numbers and for a second
    // check that fails.
    if (count < 0) return kExitFailed;
    FileCheck after;
    file.CheckFile(false, &after);
    if (file.Status() == 0 && after.commit_number == before.commit_number) {
      Summary(args, std::to_string(count) + " records copied");
      return kExitDone;
    }
  }
  Complain(args, file.Name() + ": the file changed during every one of " + std::to_string(kTries) +
                     " tries; no consistent copy was made");
  return kExitFailed;
}

}  // namespace

BatchPolicy::BatchPolicy() : ErrorPolicy(nullptr) { SetRetryDelay(200); }

// Notes the failure and leaves the decision on what to do next to the base class. The name is
// copied because the view need not outlive the call.
uint8_t BatchPolicy::Report(int16_t status, uint8_t operation, std::string_view file_name) {
  last_status = status;
  last_operation = operation;
  last_file = std::string(file_name);
  return ErrorPolicy::Report(status, operation, file_name);
}

// Not silenced by --quiet, which holds back progress and summaries but not the reason for a
// failure.
void Complain(const BatchArgs& args, const std::string& message) {
  std::fprintf(stderr, "moldar %s: %s\n", args.command.c_str(), message.c_str());
}

std::string StatusMessage(int status) {
  return "status " + std::to_string(status) + ": " + std::string(record::StatusText(static_cast<int16_t>(status)));
}

// `subject` is passed separately because the file that the failure concerns is not always the one
// holding the status, as with CloneTo.
bool CallFailed(const BatchArgs& args, const record::KeyedFile& file, const std::string& subject) {
  if (file.Status() == 0) return false;
  Complain(args, subject + ": " + StatusMessage(file.Status()));
  return true;
}

namespace {

// Prompts on stderr, which keeps stdout free for the job's data, and reads one line with the echo
// switched off.
std::string AskOwner(const std::string& file_name) {
  std::fprintf(stderr, "Owner name of %s: ", file_name.c_str());
  std::fflush(stderr);
  termios saved{};
  // Fails when standard input is not a terminal; the settings are then neither changed nor put
  // back.
  const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  // Read byte by byte, without stdio buffering, so nothing after the newline is consumed. End of
  // input or a read error also ends the name, which may then be empty.
  std::string name;
  char c = 0;
  while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') name.push_back(c);
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // The user's Enter was not echoed, so without this the next message would continue on the
  // prompt's line.
  std::fputc('\n', stderr);
  return name;
}

}  // namespace

// Tries the name from the environment first, or an empty one when the variable is not set, and
// asks at most once; a second refusal is reported like any other failure.
bool OpenWithOwner(const BatchArgs& args, KeyedFile& file, int16_t mode) {
  const char* env = std::getenv("MOLDAR_OWNER");
  std::string owner = env != nullptr ? env : "";
  file.Open(mode, owner);
  // A variable that is set, even to nothing, rules out the question, so a script that sets it is
  // not held up by a prompt.
  if (file.Status() == RM_STATUS_INVALID_OWNER && env == nullptr && ::isatty(STDIN_FILENO)) {
    owner = AskOwner(file.Name());
    file.Open(mode, owner);
  }
  // Overwrites the local copy of the name once the last Open has returned, before the result is
  // examined, so that success and failure are treated alike.
  record::WipeBytes(owner.data(), owner.size());
  if (file.Status() != 0) {
    std::string message = file.Name() + ": " + StatusMessage(file.Status());
    if (file.Status() == RM_STATUS_INVALID_OWNER) {
      message += env != nullptr ? " (the owner name from MOLDAR_OWNER)" : " (set MOLDAR_OWNER to the owner name)";
    }
    Complain(args, message);
    return false;
  }
  return true;
}

// last_shown_ starts at the start time, so a job that is over within 200 ms shows no progress at
// all.
StderrProgress::StderrProgress(const BatchArgs& args, std::string what, uint64_t total)
    : enabled_(!args.quiet && ::isatty(STDERR_FILENO)),
      what_(std::move(what)),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      last_shown_(start_) {}

// Clears the line when a job leaves early; after an explicit Finish it does nothing.
StderrProgress::~StderrProgress() { Finish(); }

void StderrProgress::ShowCount(int32_t count) {
  // Kept even when nothing is displayed, because LastCount has to work with --quiet and without a
  // terminal.
  last_count_ = count;
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // Limits the display to five updates a second, however often a job calls.
  if (now - last_shown_ < std::chrono::milliseconds(200)) return;
  last_shown_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? count / seconds : 0;
  char line[160];
  // The carriage return writes over the previous line, and `n` is where the time left is appended.
  int n = std::snprintf(line, sizeof line, "\r%d records %s, %.0f/s", count, what_.c_str(), rate);
  // The first test covers an unknown total of 0 and keeps the unsigned subtraction from wrapping.
  // With 2500 of 10000 done in 5 s the rate is 500/s, and 7500 / 500 gives 15 s left; the blanks
  // at the end cover leftovers of a longer line.
  if (total_ > static_cast<uint64_t>(count) && rate > 0 && n > 0) {
    const double left = static_cast<double>(total_ - static_cast<uint64_t>(count)) / rate;
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", %.0f s left   ", std::ceil(left));
  }
  std::fputs(line, stderr);
  shown_ = true;
}

void StderrProgress::Finish() {
  // Returns to the first column and erases to the end of the line. shown_ is set just when a line
  // was displayed, so these control characters do not reach a redirected stderr.
  if (shown_) std::fputs("\r\033[K", stderr);
  shown_ = false;
}

bool IsBatchCommand(std::string_view word) { return FindCommand(word) != nullptr; }

int RunBatch(std::span<const std::string> args) {
  const CommandInfo* info = args.empty() ? nullptr : FindCommand(args[0]);
  if (info == nullptr) return kExitUsage;
  // Looked for before parsing, so the usage line is given even when names are missing or another
  // option is wrong. It goes to stdout with exit code 0, unlike the text of a usage error.
  for (const std::string& a : args.subspan(1)) {
    if (a == "--help") {
      std::printf("usage: moldar %s %s\n", std::string(info->word).c_str(), std::string(info->usage).c_str());
      return kExitDone;
    }
  }
  BatchArgs parsed;
  if (const int rc = ParseArgs(*info, args.subspan(1), &parsed); rc != kExitDone) return rc;
  const std::string_view w = info->word;
  if (w == "stat") return Stat(parsed);
  if (w == "verify") return Verify(parsed);
  if (w == "describe") return Describe(parsed);
  if (w == "create") return Create(parsed);
  if (w == "clone") return Clone(parsed);
  if (w == "save") return Save(parsed);
  if (w == "load") return Load(parsed);
  if (w == "recover") return Recover(parsed);
  if (w == "copy") return Copy(parsed);
  if (w == "export") return RunExport(parsed);
  // Import is what remains of the table's words once the others have been tested.
  return RunImport(parsed);
}

// The command list is built from kCommands, so it follows the table; the notes on '-', the owner
// name and the exit codes are fixed text and have to be kept in step by hand.
std::string BatchUsageText() {
  std::string text = "Batch commands (no screen):\n";
  for (const CommandInfo& c : kCommands) {
    text += "  moldar " + std::string(c.word) + " " + std::string(c.usage) + "\n";
  }
  text +=
      "  Every command takes --quiet (no progress, no summary). A name '-' is\n"
      "  standard input or output. The owner name comes from MOLDAR_OWNER, or is\n"
      "  asked for without echo when standard input is a terminal.\n"
      "Exit codes: 0 done, 1 the job failed (stderr says why), 2 usage error,\n"
      "  3 damage found (verify).\n";
  return text;
}

}  // namespace moldar::cli
