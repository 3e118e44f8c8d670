/*
 * Turns a file definition buffer into text with one setting per line and parses such text back.
 * FormatDescription decodes the header, the key segments and, if the length leaves room for it, a
 * collating sequence. ParseDescription collects the same parts in local variables and encodes them
 * into the buffer once the whole text has been read. Both directions share the flag tables, and
 * bits without a name there travel as hex in bits=.
 */
#include "cli/description.h"

#include <array>
#include <charconv>
#include <vector>

#include "record/key_table.h"
#include "record/record_layout.h"

namespace moldar::cli {
namespace {

using namespace moldar::record;

struct FlagName {
  uint16_t bit;
  std::string_view name;
};

constexpr std::array<FlagName, 5> kFileFlags{{
    {RM_FILE_VARIABLE_LENGTH, "variable"},
    {RM_FILE_BLANK_TRUNCATION, "blank-truncation"},
    {RM_FILE_PREALLOCATION, "preallocation"},
    {RM_FILE_COMPRESSION, "compression"},
    {RM_FILE_KEY_ONLY, "key-only"},
}};

// Key flags besides segmented and extended type, which the lines imply.
constexpr std::array<FlagName, 8> kKeyFlags{{
    {RM_KEY_DUPLICATES, "duplicates"},
    {RM_KEY_MODIFIABLE, "modifiable"},
    {RM_KEY_BINARY, "binary"},
    {RM_KEY_NULL, "null"},
    {RM_KEY_ALT_COLLATING, "alt-collating"},
    {RM_KEY_DESCENDING, "descending"},
    {RM_KEY_SUPPLEMENTAL, "supplemental"},
    {RM_KEY_MANUAL, "manual"},
}};

// Kept out of bits= because the text carries them in another way: a part line sets the segmented
// flag on the segment above it, and a type other than untyped sets the extended-type flag.
constexpr uint16_t kImpliedKeyFlags = RM_KEY_SEGMENTED | RM_KEY_EXTENDED_TYPE;

char HexDigit(unsigned v) { return "0123456789abcdef"[v & 15]; }

// HexDigit looks at the low four bits only, so the second call can take the whole byte: 0x2c gives
// "2c".
std::string HexByte(uint8_t b) { return {HexDigit(b >> 4), HexDigit(b)}; }

}  // namespace

std::string DescriptionError::Text() const {
  std::string text = line != 0 ? "line " + std::to_string(line) + ": " : "";
  if (!field.empty()) text += field + ": ";
  return text + message;
}

std::string FormatDescription(const FileSpecBuffer& definition, uint16_t length) {
  const FileSpecHeader header = ReadFileSpecHeader(definition);
  std::string text = "# moldar file description\n";
  text += "record-length " + std::to_string(header.record_length) + "\n";
  text += "page-size " + std::to_string(header.page_size) + "\n";
  text += "file-flags";
  bool any = false;
  for (const FlagName& f : kFileFlags) {
    if ((header.file_flags & f.bit) != 0) {
      text += " " + std::string(f.name);
      any = true;
    }
  }
  // These bits hold a count of RM_FILE_FREE_SPACE_10 units, not separate flags, which is why they
  // are not in kFileFlags. Two units print as free-space=20.
  const uint16_t free_space = header.file_flags & RM_FILE_FREE_SPACE_MASK;
  if (free_space != 0) {
    text += " free-space=" + std::to_string(free_space / RM_FILE_FREE_SPACE_10 * 10);
    any = true;
  }
  // The mask repeats the bits of kFileFlags by hand. A flag added to the table but not here would
  // be printed twice, by name and in bits=.
  const uint16_t others =
      header.file_flags & ~(RM_FILE_FREE_SPACE_MASK | RM_FILE_VARIABLE_LENGTH | RM_FILE_BLANK_TRUNCATION |
                            RM_FILE_PREALLOCATION | RM_FILE_COMPRESSION | RM_FILE_KEY_ONLY);
  if (others != 0) {
    text += " bits=" + HexByte(static_cast<uint8_t>(others >> 8)) + HexByte(static_cast<uint8_t>(others));
    any = true;
  }
  if (!any) text += " none";
  text += "\n";
  if ((header.file_flags & RM_FILE_PREALLOCATION) != 0)
    text += "preallocate " + std::to_string(header.unused_pages) + "\n";
  const DefinitionKeys keys = ReadDefinitionKeys(definition, length, header.number_of_keys);
  for (const std::vector<KeySegmentSpec>& key : keys.keys) {
    bool first = true;
    for (const KeySegmentSpec& s : key) {
      text += first ? "key  " : "part ";
      first = false;
      text += std::to_string(s.position) + " " + std::to_string(s.length) + " ";
      if ((s.flags & RM_KEY_EXTENDED_TYPE) != 0) {
        const std::string_view name = FieldTypeName(s.type);
        // ParseDescription refuses a name that maps to kFieldBytes, so that type, and a code whose
        // name comes back as "bytes", is written as type= with its number, which can be read
        // again.
        text += s.type != kFieldBytes && name != "bytes" ? std::string(name) : "type=" + std::to_string(s.type);
      } else {
        text += "untyped";
      }
      for (const FlagName& f : kKeyFlags) {
        if ((s.flags & f.bit) != 0) text += " " + std::string(f.name);
      }
      uint16_t known = kImpliedKeyFlags;
      for (const FlagName& f : kKeyFlags) known |= f.bit;
      if ((s.flags & ~known) != 0) {
        const uint16_t bits = s.flags & ~known;
        text += " bits=" + HexByte(static_cast<uint8_t>(bits >> 8)) + HexByte(static_cast<uint8_t>(bits));
      }
      // A nonzero null value is printed even without a null flag, so that it is not lost. With one
      // of the two flags a zero value is printed as well, as null=00.
      if (s.null_value != 0 || (s.flags & (RM_KEY_NULL | RM_KEY_MANUAL)) != 0) text += " null=" + HexByte(s.null_value);
      text += "\n";
    }
  }
  // The sequence lies directly after the segments that were read, which is where ParseDescription
  // puts it. A length that ends before its last byte means that none is printed.
  const size_t collating_at = kFileSpecHeaderSize + kKeySegmentSpecSize * keys.segments_read;
  if (length >= collating_at + kCollatingSequenceSize) {
    text += "collating ";
    for (size_t i = 0; i < kCollatingSequenceSize; ++i) text += HexByte(definition[collating_at + i]);
    text += "\n";
  }
  return text;
}

// Goes through the text line by line and stops at the first error. By then *definition has been
// cleared, while *length is set on success only. Settings may come in any order, except that a
// part needs a key before it. A repeated number setting replaces the earlier value, whereas the
// flags of several file-flags lines add up.
bool ParseDescription(std::string_view text, FileSpecBuffer* definition, uint16_t* length, DescriptionError* error) {
  *definition = FileSpecBuffer{};
  FileSpecHeader header;
  bool have_record_length = false;
  bool have_page_size = false;
  std::vector<KeySegmentSpec> segments;
  std::string collating;
  size_t line_number = 0;
  // Sees line_number by reference, so the error names the line being read at the time of the call.
  // It returns false so that a caller can report and leave in one statement.
  auto fail = [&](std::string field, std::string message) {
    *error = DescriptionError{line_number, std::move(field), std::move(message)};
    return false;
  };
  record::WordLines lines(text);
  std::vector<std::string_view> w;
  while (lines.Next(&w)) {
    line_number = lines.LineNumber();
    const std::string setting(w[0]);
    if (setting == "record-length" || setting == "page-size" || setting == "preallocate") {
      uint16_t value = 0;
      if (w.size() != 2 || !record::ParseWholeNumber(w[1], &value))
        return fail(setting, "expected one number from 0 to 65535");
      if (setting == "record-length") {
        header.record_length = value;
        have_record_length = true;
      } else if (setting == "page-size") {
        header.page_size = value;
        have_page_size = true;
      } else {
        header.unused_pages = value;
      }
    } else if (setting == "file-flags") {
      for (size_t i = 1; i < w.size(); ++i) {
        const std::string_view word = w[i];
        bool found = word == "none";
        for (const FlagName& f : kFileFlags) {
          if (word == f.name) {
            header.file_flags |= f.bit;
            found = true;
          }
        }
        if (word.starts_with("free-space=")) {
          const std::string_view v = word.substr(11);
          if (v != "10" && v != "20" && v != "30") return fail(setting, "free-space is 10, 20 or 30");
          // The first digit is the number of units, so "20" gives 2 * RM_FILE_FREE_SPACE_10, the
          // reverse of the division in FormatDescription.
          header.file_flags |= static_cast<uint16_t>((v[0] - '0') * RM_FILE_FREE_SPACE_10);
          found = true;
        }
        uint16_t bits = 0;
        if (word.starts_with("bits=") && record::ParseWholeNumber(word.substr(5), &bits, 16)) {
          header.file_flags |= bits;
          found = true;
        }
        if (!found) return fail(setting, "unknown file flag '" + std::string(word) + "'");
      }
    } else if (setting == "key" || setting == "part") {
      if (setting == "part" && segments.empty()) return fail(setting, "a part needs a key above it");
      if (segments.size() >= kMaxKeySegments) return fail(setting, "more than 24 segments");
      if (w.size() < 4) return fail(setting, "expected POSITION LENGTH TYPE [flags] [null=HH]");
      KeySegmentSpec s;
      if (!record::ParseWholeNumber(w[1], &s.position))
        return fail(setting, "position '" + std::string(w[1]) + "' is not a number");
      if (!record::ParseWholeNumber(w[2], &s.length))
        return fail(setting, "length '" + std::string(w[2]) + "' is not a number");
      const std::string_view type = w[3];
      if (type != "untyped") {
        const std::optional<uint8_t> t = FieldTypeFromName(type);
        uint8_t code = 0;
        if (t && *t != kFieldBytes) {
          code = *t;
        } else if (!(type.starts_with("type=") && record::ParseWholeNumber(type.substr(5), &code))) {
          return fail(setting, "unknown key type '" + std::string(type) + "'");
        }
        s.type = code;
        s.flags |= RM_KEY_EXTENDED_TYPE;
      }
      for (size_t i = 4; i < w.size(); ++i) {
        const std::string_view word = w[i];
        bool found = false;
        for (const FlagName& f : kKeyFlags) {
          if (word == f.name) {
            s.flags |= f.bit;
            found = true;
          }
        }
        uint16_t bits = 0;
        if (word.starts_with("bits=") && record::ParseWholeNumber(word.substr(5), &bits, 16)) {
          s.flags |= bits;
          found = true;
        }
        // Exactly two digits are required: "null=" is five characters long, so "null=20" has seven
        // and stores 0x20. The value alone does not turn on a null flag; that takes the word null
        // or manual.
        if (word.starts_with("null=") && word.size() == 7 &&
            record::ParseWholeNumber(word.substr(5), &s.null_value, 16))
          found = true;
        if (!found) return fail(setting, "unknown key flag '" + std::string(word) + "'");
      }
      if (setting == "part") {
        // The flag says that the key goes on in the next segment, so it belongs on the segment
        // before the new one. The lines key, part, key give three segments and two keys, with the
        // flag set here on the first segment alone.
        segments.back().flags |= RM_KEY_SEGMENTED;
      } else {
        ++header.number_of_keys;
      }
      segments.push_back(s);
    } else if (setting == "collating") {
      if (w.size() != 2 || w[1].size() != 2 * kCollatingSequenceSize) {
        return fail(setting, "expected " + std::to_string(kCollatingSequenceSize) + " bytes in hex");
      }
      // A later collating line replaces an earlier one instead of extending it.
      collating.clear();
      for (size_t i = 0; i < w[1].size(); i += 2) {
        uint8_t b = 0;
        // Two digits make one byte, and i is the offset of the first of them, so a bad second pair
        // is reported at character 3.
        if (!record::ParseWholeNumber(w[1].substr(i, 2), &b, 16))
          return fail(setting, "not hex at character " + std::to_string(i + 1));
        collating.push_back(static_cast<char>(b));
      }
    } else {
      return fail(setting, "unknown setting");
    }
  }
  // What fails from here on concerns the text as a whole, so the error must not name the last line
  // read.
  line_number = 0;
  if (!have_record_length) return fail("record-length", "missing");
  if (!have_page_size) return fail("page-size", "missing");
  WriteFileSpecHeader(header, *definition);
  for (size_t i = 0; i < segments.size(); ++i) WriteKeySegmentSpec(segments[i], i, *definition);
  size_t used = kFileSpecHeaderSize + kKeySegmentSpecSize * segments.size();
  if (!collating.empty()) {
    std::copy(collating.begin(), collating.end(), definition->begin() + static_cast<std::ptrdiff_t>(used));
    used += kCollatingSequenceSize;
  }
  *length = static_cast<uint16_t>(used);
  return true;
}

}  // namespace moldar::cli
