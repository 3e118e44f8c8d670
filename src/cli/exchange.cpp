// export and import: records decoded field by field as CSV, JSON Lines or
// JSON, and back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/batch.h"
#include "cli/batch_internal.h"
#include "cli/csv.h"
#include "record/field_codec.h"
#include "record/layout_file.h"
#include "record/record_layout.h"
#include "record_manager.h"

namespace moldar::cli {
namespace {

using record::FieldValue;
using record::KeyedFile;
using record::LayoutField;
using record::RecordLayout;

enum class Format { kCsv, kJsonLines, kJson };

// A format given in the arguments wins over the ending of the input name, and CSV is the fallback
// in both cases. Export passes an empty name, so there only the argument counts.
Format FormatOf(const BatchArgs& args, const std::string& input) {
  std::string name = args.format.value_or("");
  if (name.empty()) {
    if (input.ends_with(".jsonl")) return Format::kJsonLines;
    if (input.ends_with(".json")) return Format::kJson;
    return Format::kCsv;
  }
  if (name == "jsonl") return Format::kJsonLines;
  if (name == "json") return Format::kJson;
  return Format::kCsv;
}

// The layout for an open file; false after a message.
bool LoadLayout(const BatchArgs& args, KeyedFile& file, RecordLayout* layout) {
  std::string error;
  if (record::LayoutForFile(file, args.layout.value_or(""), layout, &error)) return true;
  Complain(args, error);
  return false;
}

// Buffered standard output.
class Output {
 public:
  ~Output() { Flush(); }
  void Append(std::string_view s) {
    buffer_.append(s);
    if (buffer_.size() >= (1u << 20)) Flush();
  }
  // Gives direct access for appending piece by piece. This goes round the size check in Append, so
  // the caller has to flush once the buffer has grown large.
  std::string& Buffer() { return buffer_; }
  // Writes until the buffer is empty, since write may take only a part of it. The buffer is
  // cleared even after a failure, so unwritten bytes are dropped, and failed_ stays set for good:
  // a later Flush returns false even if its own write succeeds.
  bool Flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        break;
      }
      done += static_cast<size_t>(n);
    }
    buffer_.clear();
    return !failed_;
  }
  bool Failed() const { return failed_; }

 private:
  std::string buffer_;
  bool failed_ = false;
};

void AppendJsonString(std::string_view s, std::string* out) {
  out->push_back('"');
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out->append(escape);
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

// Text is the one kind that needs quotes and escapes. Kinds not named here are appended bare, just
// as ToText gives them.
void AppendJsonValue(const FieldValue& v, std::string* out) {
  switch (v.kind) {
    case FieldValue::Kind::kNull:
      out->append("null");
      break;
    case FieldValue::Kind::kBool:
      out->append(v.boolean ? "true" : "false");
      break;
    case FieldValue::Kind::kText:
      AppendJsonString(v.text, out);
      break;
    default:
      out->append(v.ToText());
      break;
  }
}

// Cuts a field out of a record that may be shorter than the layout. Positions count from 1, so a
// field at position 5 with length 10 in a record of 8 bytes begins at offset 4 and yields the 4
// bytes that are there. A field that begins past the end yields an empty span, and this test also
// keeps length - begin from wrapping around. A rest field runs to the end of the record.
std::span<const uint8_t> FieldBytes(const LayoutField& f, const uint8_t* data, size_t length) {
  const size_t begin = static_cast<size_t>(f.position) - 1;
  if (begin >= length) return {};
  const size_t size = f.rest ? length - begin : std::min<size_t>(f.length, length - begin);
  return {data + begin, size};
}

}  // namespace

// Walks the file record by record, decodes each field of the layout and collects the text in the
// output buffer. The loop runs on the file's status: each fetch at its end decides whether there
// is another pass, and the status left over tells a complete export from a broken one.
int RunExport(const BatchArgs& args) {
  BatchPolicy policy;
  KeyedFile file(args.positional[0], &policy);
  if (!OpenWithOwner(args, file, RM_MODE_READ_ONLY)) return kExitFailed;
  RecordLayout layout;
  if (!LoadLayout(args, file, &layout)) return kExitFailed;
  const int key = args.key.value_or(0);
  if (key > file.KeyCount()) {
    Complain(args, file.Name() + " has " + std::to_string(file.KeyCount()) + " keys, not " + std::to_string(key));
    return kExitUsage;
  }
  const Format format = FormatOf(args, "");
  record::FileCheck state;
  file.CheckFile(false, &state);
  // The record count serves as the total for the progress display; the loop below does not rely on
  // it.
  StderrProgress progress(args, "exported", state.records);
  Output out;
  if (format == Format::kCsv) {
    CsvRow header;
    for (const LayoutField& f : layout.fields) header.push_back(CsvCell{f.name, false});
    AppendCsvRow(header, &out.Buffer());
  } else if (format == Format::kJson) {
    out.Append("[");
  }
  // Keys count from 1 for the user and from 0 in the file, so key 2 selects key number 1. Key 0,
  // the default, means no key order: the records are then fetched with the step operations. The
  // fetch at the end of the loop has to make the same choice.
  if (key > 0) {
    file.SetKeyNumber(static_cast<int16_t>(key - 1));
    file.GetRecord(RM_OP_GET_FIRST, RM_LOCK_NONE);
  } else {
    file.GetRecord(RM_OP_STEP_FIRST, RM_LOCK_NONE);
  }
  int32_t count = 0;
  CsvRow row;
  // The reference stays valid across Flush, which empties the string but does not replace it.
  std::string& buffer = out.Buffer();
  while (file.Status() == 0) {
    const uint8_t* data = file.DataBuffer();
    const size_t length = file.DataLength();
    if (format == Format::kCsv) {
      row.clear();
      for (const LayoutField& f : layout.fields) {
        const FieldValue v = record::DecodeField(f, FieldBytes(f, data, length));
        // An empty text is marked as quoted and comes out as "". RunImport reads a bare empty cell
        // as null, so without the mark empty text would turn into null on the way back.
        row.push_back(CsvCell{v.ToText(), v.kind == FieldValue::Kind::kText && v.text.empty()});
      }
      AppendCsvRow(row, &buffer);
    } else {
      // The separator goes before a record, not after it, because only the next fetch shows
      // whether another one follows. With no records the array closes at once as [].
      if (format == Format::kJson) buffer.append(count == 0 ? "\n" : ",\n");
      buffer.push_back('{');
      bool first = true;
      for (const LayoutField& f : layout.fields) {
        if (!first) buffer.push_back(',');
        first = false;
        AppendJsonString(f.name, &buffer);
        buffer.push_back(':');
        AppendJsonValue(record::DecodeField(f, FieldBytes(f, data, length)), &buffer);
      }
      buffer.push_back('}');
      if (format == Format::kJsonLines) buffer.push_back('\n');
    }
    ++count;
    if (count % 10 == 0) progress.ShowCount(count);
    // Rows go straight into the buffer, so the 1 MiB limit is applied here. Leaving on a failed
    // write keeps the export from reading on with nowhere to put the result.
    if (buffer.size() >= (1u << 20) && !out.Flush()) break;
    file.GetRecord(key > 0 ? RM_OP_GET_NEXT : RM_OP_STEP_NEXT, RM_LOCK_NONE);
  }
  if (format == Format::kJson) out.Append(count == 0 ? "]\n" : "\n]\n");
  out.Flush();
  progress.Finish();
  // Comes before the test of the file status: after a failed write the loop ends with status 0,
  // which the next test would report as an error of the file.
  if (out.Failed()) {
    Complain(args, std::string("standard output: ") + std::strerror(errno) + "; " + std::to_string(count) +
                       " records written");
    return kExitFailed;
  }
  // The loop ends on any status other than 0, but only the end of the file means that all records
  // were reached.
  if (file.Status() != RM_STATUS_END_OF_FILE) {
    Complain(args, file.Name() + ": after record " + std::to_string(count) + ": " + StatusMessage(file.Status()));
    return kExitFailed;
  }
  return kExitDone;
}

namespace {

// One record being put together from field values.
class RecordBuilder {
 public:
  explicit RecordBuilder(const RecordLayout& layout) : layout_(layout), record_(layout.record_length) {}

  // Has to run before the first Set of each record, as the buffers are reused and would still hold
  // the previous record. Fields that the input does not mention keep what is filled in here:
  // spaces for fixed string fields, zeros for the others.
  void Start() {
    std::fill(record_.begin(), record_.end(), uint8_t{0});
    for (const LayoutField& f : layout_.fields) {
      if (f.type == RM_TYPE_STRING && !f.rest) {
        std::fill_n(record_.begin() + (f.position - 1), f.length, uint8_t{' '});
      }
    }
    rest_.clear();
  }
  // False with *error.
  bool Set(const LayoutField& f, const FieldValue& value, std::string* error) {
    std::span<uint8_t> out;
    // The span covers just this field's bytes, so the field must lie within the record length. A
    // rest field has no place in the fixed part; it gets an empty span, and rest_ is there to take
    // its bytes.
    if (!f.rest) out = std::span(record_).subspan(static_cast<size_t>(f.position) - 1, f.length);
    return record::EncodeField(f, value, out, &rest_, error);
  }
  // Inserts the record; false with the status in the file.
  bool Insert(KeyedFile& file, std::string* error) {
    // The fixed part and the rest are sent as one record, the rest directly behind the fixed part.
    // The size is tested before the copy because the file's data buffer has a fixed capacity that
    // the two parts together can exceed.
    const size_t length = record_.size() + rest_.size();
    if (length > file.DataBufferSize()) {
      *error = "the record (" + std::to_string(length) + " bytes) is longer than the data buffer (" +
               std::to_string(file.DataBufferSize()) + ")";
      return false;
    }
    std::memcpy(file.DataBuffer(), record_.data(), record_.size());
    std::memcpy(file.DataBuffer() + record_.size(), rest_.data(), rest_.size());
    file.SetDataLength(static_cast<uint16_t>(length));
    file.SetRecordLength(static_cast<uint16_t>(length));
    file.Insert();
    if (file.Status() != 0) {
      *error = StatusMessage(file.Status());
      return false;
    }
    return true;
  }

 private:
  const RecordLayout& layout_;
  std::vector<uint8_t> record_;
  std::string rest_;
};

// A flat JSON object's members, in order, with numbers kept as written.
using JsonRecord = std::vector<std::pair<std::string, FieldValue>>;

// Reads objects: one (JSON Lines, a line at a time) or an array of them
// (JSON), handing each to `take`; nested values are refused.
class JsonRecords : public nlohmann::json_sax<nlohmann::json> {
 public:
  // With array set, the input must be one array of objects; without it, a single object per parse.
  // The parser calls the methods below in the order of the text, and a false from one of them ends
  // the parse.
  JsonRecords(bool array, std::function<bool(JsonRecord&)> take) : array_(array), take_(std::move(take)) {}

  bool null() override { return Value(FieldValue::Null()); }
  bool boolean(bool b) override {
    FieldValue v;
    v.kind = FieldValue::Kind::kBool;
    v.boolean = b;
    return Value(std::move(v));
  }
  bool number_integer(number_integer_t n) override {
    FieldValue v;
    v.kind = FieldValue::Kind::kInteger;
    v.integer = n;
    return Value(std::move(v));
  }
  bool number_unsigned(number_unsigned_t n) override {
    FieldValue v;
    v.kind = FieldValue::Kind::kUnsigned;
    v.unsigned_integer = n;
    return Value(std::move(v));
  }
  // Keeps the digits as written instead of the converted double, so 0.10 stays 0.10 and no decimal
  // is rounded on the way to the field. Integers too large for 64 bits also arrive here.
  bool number_float(number_float_t, const string_t& text) override {
    FieldValue v;
    v.kind = FieldValue::Kind::kNumber;
    v.text = text;
    return Value(std::move(v));
  }
  bool string(string_t& s) override { return Value(FieldValue::Text(std::move(s))); }
  bool binary(binary_t&) override { return Fail("binary values are not read"); }
  bool start_object(std::size_t) override {
    // Refuses an object inside an object, as in {"a":{"b":1}}, and in array mode an object that
    // stands outside the array.
    if (in_object_ || (array_ && !in_array_)) return Fail("expected " + std::string(array_ ? "an array" : "a value"));
    in_object_ = true;
    record_.clear();
    return true;
  }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override {
    in_object_ = false;
    ++objects_;
    // A false from take_ stops the parse but leaves error_ empty; the callback has to record its
    // own reason.
    return take_(record_);
  }
  bool start_array(std::size_t) override {
    if (!array_ || in_array_ || in_object_) return Fail("a field's value is a number, text, true, false or null");
    in_array_ = true;
    return true;
  }
  bool end_array() override {
    in_array_ = false;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = "not JSON at byte " + std::to_string(position) + ": " + e.what();
    return false;
  }

  const std::string& Error() const { return error_; }
  size_t Objects() const { return objects_; }
  bool SawObject() const { return objects_ > 0; }

 private:
  // Receives the values of all kinds. Inside an object the value is paired with the name that
  // key() stored just before; outside one, it is a bare value where an object was expected.
  bool Value(FieldValue v) {
    if (!in_object_) return Fail(array_ ? "the array holds something else than objects" : "a line is not an object");
    record_.emplace_back(std::move(key_), std::move(v));
    return true;
  }
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool array_;
  std::function<bool(JsonRecord&)> take_;
  bool in_array_ = false;
  bool in_object_ = false;
  JsonRecord record_;
  std::string key_;
  std::string error_;
  size_t objects_ = 0;
};

}  // namespace

// Reads the input in one of three formats and inserts the records one at a time. The first error
// stops the import, and records inserted before it stay in the file, so the closing message gives
// their number. The three branches share builder, insert and failure.
int RunImport(const BatchArgs& args) {
  const std::string input_name = args.positional[1];
  // Standard input is duplicated so that the closer below can close the descriptor in both cases
  // and leave the real standard input open.
  const int fd = input_name == "-" ? ::dup(STDIN_FILENO) : ::open(input_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Complain(args, input_name + ": " + std::strerror(errno));
    return kExitFailed;
  }
  // Closes the descriptor on each of the early returns that follow as well as at the end.
  std::unique_ptr<int, void (*)(int*)> fd_closer(new int(fd), [](int* p) {
    ::close(*p);
    delete p;
  });
  BatchPolicy policy;
  KeyedFile file(args.positional[0], &policy);
  if (!OpenWithOwner(args, file, RM_MODE_ACCELERATED)) return kExitFailed;
  RecordLayout layout;
  if (!LoadLayout(args, file, &layout)) return kExitFailed;
  const Format format = FormatOf(args, input_name);
  StderrProgress progress(args, "imported", 0);
  RecordBuilder builder(layout);
  int32_t count = 0;
  // Doubles as the stop signal: the loops below run only while it is empty, so an error has to put
  // some text here.
  std::string failure;  // empty while all goes well
  auto fail_at = [&](size_t entry, const std::string& where, const std::string& message) {
    failure = "entry " + std::to_string(entry) + where + ": " + message;
  };
  // Follows the contract of CsvReader::Source, with the count, 0 at the end or -1 on failure. An
  // interrupted read is repeated, as it would otherwise count as a failure.
  auto read_fd = [fd](char* buffer, size_t size) -> long {
    for (;;) {
      const ssize_t n = ::read(fd, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      return static_cast<long>(n);
    }
  };
  auto insert = [&](size_t entry, const std::string& where) {
    std::string error;
    if (!builder.Insert(file, &error)) {
      fail_at(entry, where, error);
      return false;
    }
    ++count;
    if (count % 10 == 0) progress.ShowCount(count);
    return true;
  };

  if (format == Format::kCsv) {
    CsvReader reader(read_fd);
    CsvRow header;
    std::string error;
    const CsvReader::Result first = reader.Next(&header, &error);
    if (first == CsvReader::Result::kError) failure = "the header line: " + error;
    std::vector<const LayoutField*> columns;
    // Maps each column to its layout field, so columns may come in any order and fields may be
    // left out. An error ends the loop through failure, which also keeps the null pointer pushed
    // after an unknown name from being used. An empty input has no header and no rows and ends as
    // an import of 0 records.
    for (size_t i = 0; failure.empty() && first == CsvReader::Result::kRow && i < header.size(); ++i) {
      const LayoutField* f = layout.Find(header[i].text);
      if (f == nullptr) {
        failure = "the header line: column '" + header[i].text + "' is no field of the layout";
      } else if (std::find(columns.begin(), columns.end(), f) != columns.end()) {
        failure = "the header line: column '" + header[i].text + "' appears twice";
      }
      columns.push_back(f);
    }
    CsvRow row;
    for (size_t entry = 1; failure.empty(); ++entry) {
      const CsvReader::Result r = reader.Next(&row, &error);
      if (r == CsvReader::Result::kEnd) break;
      const std::string where = " (line " + std::to_string(reader.Line()) + ")";
      if (r == CsvReader::Result::kError) {
        fail_at(entry, where, error);
        break;
      }
      // Makes columns[i] valid for each cell below. A blank line counts as a row of one cell, so
      // it is refused here when the header has more than one column.
      if (row.size() != columns.size()) {
        fail_at(entry, where,
                std::to_string(row.size()) + " cells where the header has " + std::to_string(columns.size()));
        break;
      }
      builder.Start();
      for (size_t i = 0; i < row.size() && failure.empty(); ++i) {
        // A bare empty cell means null, a quoted empty one means empty text.
        const FieldValue v = row[i].text.empty() && !row[i].quoted ? FieldValue::Null() : FieldValue::Text(row[i].text);
        if (!builder.Set(*columns[i], v, &error)) fail_at(entry, where, "field " + columns[i]->name + ": " + error);
      }
      // The result can be ignored, because a failed insert has filled failure and that ends the
      // loop.
      if (failure.empty()) insert(entry, where);
    }
  } else {
    size_t entry = 0;
    std::string where;
    // Gets each finished object from the parser, builds its record and inserts it at once, before
    // the next object is read. Returning false makes the parser stop.
    auto take = [&](JsonRecord& record) {
      ++entry;
      builder.Start();
      std::string error;
      std::vector<const LayoutField*> seen;
      for (auto& [name, value] : record) {
        const LayoutField* f = layout.Find(name);
        if (f == nullptr) {
          fail_at(entry, where, "'" + name + "' is no field of the layout");
          return false;
        }
        // The members arrive as a list, not a map, so a name given twice is still visible here and
        // can be refused instead of the last value winning.
        if (std::find(seen.begin(), seen.end(), f) != seen.end()) {
          fail_at(entry, where, "field " + name + " given twice");
          return false;
        }
        seen.push_back(f);
        if (!builder.Set(*f, value, &error)) {
          fail_at(entry, where, "field " + name + ": " + error);
          return false;
        }
      }
      return insert(entry, where);
    };
    if (format == Format::kJsonLines) {
      // Holds the start of a line whose end has not been read yet. Lines can be split between
      // chunks: after {"a":1}\n{"b" the first line is parsed and {"b" waits for the next read.
      std::string pending;
      std::vector<char> chunk(1 << 16);
      size_t line = 0;
      bool ended = false;
      while (failure.empty() && !ended) {
        const long n = read_fd(chunk.data(), chunk.size());
        if (n < 0) {
          failure = input_name + ": " + std::strerror(errno);
          break;
        }
        if (n == 0) {
          ended = true;
          // Ends a last line that has no line feed of its own, so that the loop below finds it
          // like the others.
          if (!pending.empty()) pending.push_back('\n');
        } else {
          pending.append(chunk.data(), static_cast<size_t>(n));
        }
        size_t begin = 0;
        for (size_t nl; failure.empty() && (nl = pending.find('\n', begin)) != std::string::npos; begin = nl + 1) {
          ++line;
          const std::string_view text(pending.data() + begin, nl - begin);
          // Blank lines are skipped but still counted in line, so the line number in a message can
          // run ahead of the entry number.
          if (text.find_first_not_of(" \t\r") == std::string_view::npos) continue;
          where = " (line " + std::to_string(line) + ")";
          JsonRecords parser(false, take);
          const bool ok = nlohmann::json::sax_parse(text, &parser);
          // If failure is already set, take has given the more exact reason and it is kept. An
          // object that the parser gave up on never reached take and is not yet in entry, hence
          // the 1 added.
          if (!ok && failure.empty()) fail_at(entry + 1, where, parser.Error());
        }
        // Done after the loop, because the text passed to the parser is a view into pending.
        pending.erase(0, begin);
      }
    } else {
      // This format is gathered in memory as a whole before parsing, unlike JSON Lines. The
      // records are still inserted during the parse, so a syntax error late in the text leaves the
      // earlier ones in the file.
      std::string text;
      std::vector<char> chunk(1 << 16);
      for (long n; (n = read_fd(chunk.data(), chunk.size())) > 0;) text.append(chunk.data(), static_cast<size_t>(n));
      JsonRecords parser(true, take);
      const bool ok = nlohmann::json::sax_parse(text, &parser);
      if (!ok && failure.empty()) fail_at(entry + 1, "", parser.Error());
    }
  }
  progress.Finish();
  const std::string kept = std::to_string(count) + " records imported and kept";
  // Closed here by hand so that its status can be checked. It is looked at before failure, since
  // the number of records kept holds only if closing succeeded.
  file.Close();
  if (file.Status() != 0) {
    Complain(args, file.Name() + ": closing: " + StatusMessage(file.Status()) + "; the records imported may be lost");
    return kExitFailed;
  }
  if (!failure.empty()) {
    Complain(args, input_name + ": " + failure + "; " + kept);
    return kExitFailed;
  }
  if (!args.quiet) std::fprintf(stderr, "moldar import: %d records imported\n", count);
  return kExitDone;
}

}  // namespace moldar::cli
