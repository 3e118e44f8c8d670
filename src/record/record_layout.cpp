/*
 * Builds a RecordLayout from layout text or from key segments, and writes one back as text. Both
 * builders end with fields sorted by position, free of overlaps and covering the whole fixed part
 * of the record, because FillGaps adds filler fields for the bytes nobody named. ParseLayout takes
 * its lines from WordLines, validates them one by one, then sorts, checks overlaps and borrows
 * null values from the keys. Filler names begin with '_', which ValidName refuses, so FormatLayout
 * can tell them apart and leave them out.
 */
#include "record/record_layout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "record/file_layout.h"

namespace moldar::record {
namespace {

struct TypeName {
  uint8_t type;
  std::string_view name;
};

// Searched in both directions, first match winning, so codes and names must each be unique. A code
// without an entry is written as "bytes" and would read back as that type.
constexpr std::array<TypeName, 15> kTypeNames{{
    {RM_TYPE_STRING, "string"},
    {RM_TYPE_INTEGER, "integer"},
    {RM_TYPE_FLOAT, "float"},
    {RM_TYPE_DATE, "date"},
    {RM_TYPE_TIME, "time"},
    {RM_TYPE_DECIMAL, "decimal"},
    {RM_TYPE_MONEY, "money"},
    {RM_TYPE_LOGICAL, "logical"},
    {RM_TYPE_NUMERIC, "numeric"},
    {RM_TYPE_BFLOAT, "bfloat"},
    {RM_TYPE_LSTRING, "lstring"},
    {RM_TYPE_ZSTRING, "zstring"},
    {RM_TYPE_UNSIGNED_BINARY, "unsigned"},
    {RM_TYPE_AUTO_INCREMENT, "autoinc"},
    {kFieldBytes, "bytes"},
}};

// Plain ASCII ranges keep the result independent of the locale.
bool ValidName(std::string_view name) {
  if (name.empty() || name[0] == '_' || name[0] == '#') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

// Adds `bytes` fields for the gaps between the fields (sorted by position)
// and the variable part.
void FillGaps(RecordLayout* layout) {
  std::vector<LayoutField> filled;
  // The first byte not yet covered, from 1. In a 20-byte record with one field at 5 of length 4,
  // the gaps are [1,5) and [9,21), giving _bytes_1 with 4 bytes and _bytes_9 with 12.
  uint32_t next = 1;
  auto gap = [&](uint32_t from, uint32_t to) {  // [from, to)
    if (to <= from) return;
    LayoutField f;
    f.name = "_bytes_" + std::to_string(from);
    f.position = static_cast<uint16_t>(from);
    f.length = static_cast<uint16_t>(to - from);
    filled.push_back(std::move(f));
  };
  for (LayoutField& f : layout->fields) {
    gap(next, f.position);
    // Has to be computed before the field is moved into the new list.
    next = static_cast<uint32_t>(f.position) + f.length;
    filled.push_back(std::move(f));
  }
  gap(next, static_cast<uint32_t>(layout->record_length) + 1);
  if (layout->variable) {
    LayoutField rest;
    rest.name = "_rest";
    rest.position = static_cast<uint16_t>(layout->record_length + 1);
    rest.rest = true;
    filled.push_back(std::move(rest));
  }
  layout->fields = std::move(filled);
}

// Lends a field the null value of a key segment over the same bytes.
void TakeNullValues(std::span<const KeySegmentEntry> segments, RecordLayout* layout) {
  for (LayoutField& f : layout->fields) {
    for (const KeySegmentEntry& s : segments) {
      // Position and length must both match; a segment over part of the field lends nothing. If
      // several segments match, the last in the table decides.
      if (s.position == f.position && s.length == f.length && (s.flags & (RM_KEY_NULL | RM_KEY_MANUAL)) != 0) {
        f.has_null = true;
        f.null_value = s.null_value;
      }
    }
  }
}

}  // namespace

// The words are views into `line`, so its text must outlive them. Carriage returns count as
// blanks, which keeps them out of the last word of a CRLF line.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool WordLines::Next(std::vector<std::string_view>* words) {
  // After the last line start_ becomes size + 1 and the loop ends. Blank and comment lines are
  // passed over but still counted, so error messages carry the real line number.
  while (start_ <= text_.size()) {
    size_t end = text_.find('\n', start_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(start_, end - start_);
    start_ = end + 1;
    ++line_number_;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    *words = SplitWords(line);
    if (!words->empty()) return true;
  }
  return false;
}

const LayoutField* RecordLayout::Find(std::string_view name) const {
  for (const LayoutField& f : fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::string LayoutError::Text() const {
  std::string text;
  if (line != 0) text = "line " + std::to_string(line) + ": ";
  if (!field.empty()) text += field + ": ";
  return text + message;
}

std::optional<uint8_t> FieldTypeFromName(std::string_view name) {
  for (const TypeName& t : kTypeNames) {
    if (t.name == name) return t.type;
  }
  return std::nullopt;
}

std::string_view FieldTypeName(uint8_t type) {
  for (const TypeName& t : kTypeNames) {
    if (t.type == type) return t.name;
  }
  return "bytes";
}

// The segment's type byte counts only with the extended-type flag, which also takes precedence
// over the binary flag.
uint8_t SegmentFieldType(const KeySegmentEntry& segment) {
  if ((segment.flags & RM_KEY_EXTENDED_TYPE) != 0) return segment.type;
  if ((segment.flags & RM_KEY_BINARY) != 0) return RM_TYPE_UNSIGNED_BINARY;
  return RM_TYPE_STRING;
}

// On failure *layout holds whatever was parsed so far, so it is usable only after a true result.
bool ParseLayout(std::string_view text, uint16_t record_length, bool variable,
                 std::span<const KeySegmentEntry> segments, RecordLayout* layout, LayoutError* error) {
  *layout = RecordLayout{};
  layout->record_length = record_length;
  layout->variable = variable;
  WordLines lines(text);
  std::vector<std::string_view> words;
  while (lines.Next(&words)) {
    auto fail = [&](std::string field, std::string message) {
      *error = LayoutError{lines.LineNumber(), std::move(field), std::move(message)};
      return false;
    };
    // words[0] exists because Next returns true only with at least one word.
    if (words.size() < 4) return fail(std::string(words[0]), "expected NAME POSITION LENGTH TYPE");
    LayoutField f;
    f.name = std::string(words[0]);
    if (!ValidName(f.name)) {
      return fail(f.name, "a name is letters, digits, '_', '-' and '.', and does not begin with '_'");
    }
    if (layout->Find(f.name) != nullptr) return fail(f.name, "named twice");
    if (!ParseWholeNumber(words[1], &f.position) || f.position == 0) {
      return fail(f.name, "position '" + std::string(words[1]) + "' is not a number from 1");
    }
    if (!ParseWholeNumber(words[2], &f.length) || f.length == 0) {
      return fail(f.name, "length '" + std::string(words[2]) + "' is not a number from 1");
    }
    // The last byte is position + length - 1: position 10 with length 5 ends at 14, which fits a
    // 14-byte record but not one of 13.
    if (static_cast<uint32_t>(f.position) + f.length - 1 > record_length) {
      return fail(f.name, "ends at byte " + std::to_string(f.position + f.length - 1) + ", past the record length " +
                              std::to_string(record_length));
    }
    const std::optional<uint8_t> type = FieldTypeFromName(words[3]);
    if (!type) return fail(f.name, "unknown type '" + std::string(words[3]) + "'");
    f.type = *type;
    // Set before the settings are read, so that decimals= can override it.
    if (f.type == RM_TYPE_MONEY) f.decimals = 2;
    for (size_t i = 4; i < words.size(); ++i) {
      const std::string_view w = words[i];
      if (w.starts_with("decimals=") && ParseWholeNumber(w.substr(9), &f.decimals)) continue;
      // Size 7 leaves exactly two digits after "null=": null=20 gives 32, and null=0 is refused.
      if (w.starts_with("null=") && w.size() == 7 && ParseWholeNumber(w.substr(5), &f.null_value, 16)) {
        f.has_null = true;
        continue;
      }
      return fail(f.name, "unknown setting '" + std::string(w) + "' (decimals=N or null=HH)");
    }
    layout->fields.push_back(std::move(f));
  }
  std::vector<LayoutField>& fields = layout->fields;
  // Once sorted, comparing neighbours is enough to find an overlap. Length 7 at position 1
  // followed by a field at 8 passes (8 > 8 is false); length 8 fails.
  std::stable_sort(fields.begin(), fields.end(),
                   [](const LayoutField& a, const LayoutField& b) { return a.position < b.position; });
  for (size_t i = 1; i < fields.size(); ++i) {
    if (fields[i - 1].position + fields[i - 1].length > fields[i].position) {
      *error = LayoutError{0, fields[i].name, "overlaps the field " + fields[i - 1].name};
      return false;
    }
  }
  // TakeNullValues overwrites any null value it finds a match for, so it works on a copy, and
  // fields with their own null= keep it. The copy has the same order, so the indexes correspond.
  std::vector<bool> explicit_null;
  for (const LayoutField& f : fields) explicit_null.push_back(f.has_null);
  RecordLayout lent = *layout;
  TakeNullValues(segments, &lent);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!explicit_null[i]) fields[i] = lent.fields[i];
  }
  // Runs last because it needs sorted, separate fields, and so that fillers do not pick up a key's
  // null value.
  FillGaps(layout);
  return true;
}

RecordLayout DefaultLayout(uint16_t record_length, bool variable, std::span<const KeySegmentEntry> segments) {
  RecordLayout layout;
  layout.record_length = record_length;
  layout.variable = variable;
  size_t key = 1;
  size_t part = 1;
  for (const KeySegmentEntry& s : segments) {
    // A one-segment key is named key1, the parts of a longer one key2_1 and key2_2. Names and
    // counters advance before the skips below, so the numbers still follow the key table when a
    // segment is left out.
    const std::string name = part == 1 && (s.flags & RM_KEY_SEGMENTED) == 0
                                 ? "key" + std::to_string(key)
                                 : "key" + std::to_string(key) + "_" + std::to_string(part);
    if ((s.flags & RM_KEY_SEGMENTED) != 0) {
      ++part;
    } else {
      ++key;
      part = 1;
    }
    if (s.position == 0 || s.length == 0 || static_cast<uint32_t>(s.position) + s.length - 1 > record_length) continue;
    // Keys may share bytes, and the segment that comes first in the table keeps them. Touching
    // ranges do not overlap: length 4 at position 5 ends before a field at 9.
    const bool overlaps = std::any_of(layout.fields.begin(), layout.fields.end(), [&](const LayoutField& f) {
      return s.position < f.position + f.length && f.position < s.position + s.length;
    });
    if (overlaps) continue;
    LayoutField f;
    f.name = name;
    f.position = s.position;
    f.length = s.length;
    f.type = SegmentFieldType(s);
    if (f.type == RM_TYPE_MONEY) f.decimals = 2;
    if ((s.flags & (RM_KEY_NULL | RM_KEY_MANUAL)) != 0) {
      f.has_null = true;
      f.null_value = s.null_value;
    }
    layout.fields.push_back(std::move(f));
  }
  std::stable_sort(layout.fields.begin(), layout.fields.end(),
                   [](const LayoutField& a, const LayoutField& b) { return a.position < b.position; });
  FillGaps(&layout);
  return layout;
}

std::string FormatLayout(const RecordLayout& layout) {
  std::string text = "# name position length type [decimals=N] [null=HH]\n";
  for (const LayoutField& f : layout.fields) {
    // Fillers and the variable part are left out, since ParseLayout generates them again.
    if (f.rest || f.name.starts_with('_')) continue;
    text += f.name + " " + std::to_string(f.position) + " " + std::to_string(f.length) + " " +
            std::string(FieldTypeName(f.type));
    // Written only where it differs from the default ParseLayout would assume, 2 for money and 0
    // otherwise.
    if (f.decimals != (f.type == RM_TYPE_MONEY ? 2 : 0)) text += " decimals=" + std::to_string(f.decimals);
    if (f.has_null) {
      static constexpr char kHex[] = "0123456789abcdef";
      text += " null=";
      // High digit first, and two digits even for small values (5 becomes "05"), as ParseLayout
      // requires.
      text.push_back(kHex[f.null_value >> 4]);
      text.push_back(kHex[f.null_value & 15]);
    }
    text += "\n";
  }
  return text;
}

}  // namespace moldar::record
