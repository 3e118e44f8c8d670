// The CSV codec: RFC 4180 reading, and writing that reads back the same.
#include "cli/csv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

namespace moldar::cli {
namespace {

// Collects rows until the reader reports its end or an error; rows read before an error are still
// returned. `error` is written only on an error, so a caller that checks for success must pass in
// an empty string.
std::vector<CsvRow> ReadAll(std::string_view text, std::string* error = nullptr) {
  CsvReader reader(MemorySource(text));
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string message;
  for (;;) {
    const CsvReader::Result r = reader.Next(&row, &message);
    if (r == CsvReader::Result::kEnd) break;
    if (r == CsvReader::Result::kError) {
      if (error != nullptr) *error = message;
      break;
    }
    rows.push_back(row);
  }
  return rows;
}

CsvCell Plain(std::string t) { return {std::move(t), false}; }
CsvCell Quoted(std::string t) { return {std::move(t), true}; }

struct ReadCase {
  std::string name;
  std::string text;
  std::vector<CsvRow> rows;
};

TEST(Csv, ReadsTheFormsOfTheStandard) {
  const std::vector<ReadCase> cases = {
      {"crlf rows", "a,b\r\n1,2\r\n", {{Plain("a"), Plain("b")}, {Plain("1"), Plain("2")}}},
      {"lf rows and no final line end", "a,b\n1,2", {{Plain("a"), Plain("b")}, {Plain("1"), Plain("2")}}},
      {"quoted comma, quote and line ends",
       "\"x,y\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n",
       {{Quoted("x,y"), Quoted("say \"hi\""), Quoted("two\r\nlines")}}},
      {"empty cells, quoted and not", ",\"\",\r\n", {{Plain(""), Quoted(""), Plain("")}}},
      {"an empty line is one empty cell", "\r\na\r\n", {{Plain("")}, {Plain("a")}}},
      {"spaces are kept", " a , b \r\n", {{Plain(" a "), Plain(" b ")}}},
      {"a lone CR inside a cell", "a\rb,c\r\n", {{Plain("a\rb"), Plain("c")}}},
      {"bytes of every value", std::string("\"\x01\x7f\xff\"\r\n"), {{Quoted("\x01\x7f\xff")}}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(ReadAll(c.text, &error), c.rows);
    EXPECT_EQ(error, "");
  }
}

TEST(Csv, MalformedInputIsAnErrorThatNamesTheLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a,b\r\n\"open\r\n", "a quoted field that begins on line 2 is not closed"},
      {"a\r\n\"x\"y\r\n", "line 2: text after a closing quote"},
      {"a\r\nb\"c\r\n", "line 2: a quote inside a field that is not quoted"},
  };
  for (const auto& [text, says] : cases) {
    std::string error;
    ReadAll(text, &error);
    EXPECT_EQ(error, says) << text;
  }
}

TEST(Csv, WrittenRowsReadBackTheSame) {
  // The fixed seed gives the same rows on each run, so a failure can be repeated.
  std::mt19937 random(4180);
  // Nine characters are written out; the length of 10 also takes in the literal's terminating NUL,
  // so cells can hold a zero byte too.
  const std::string alphabet = std::string("ab,\"\r\n \x01\xff", 10);
  for (int round = 0; round < 500; ++round) {
    std::vector<CsvRow> rows(1 + random() % 4);
    const size_t width = 1 + random() % 4;
    for (CsvRow& row : rows) {
      for (size_t i = 0; i < width; ++i) {
        CsvCell cell;
        // The length is 0 to 5, so empty cells come up often. A cell with text is then marked
        // quoted exactly when it holds a comma, quote, CR or LF: `a,b` is, ` a` is not. This has
        // to match what AppendCsvRow quotes, or the rows would differ after reading.
        for (size_t k = random() % 6; k > 0; --k) cell.text.push_back(alphabet[random() % alphabet.size()]);
        // Only an empty cell needs its quoted mark to read back the same.
        cell.quoted = cell.text.empty() ? random() % 2 == 0 : cell.text.find_first_of(",\"\r\n") != std::string::npos;
        row.push_back(cell);
      }
    }
    std::string text;
    for (const CsvRow& row : rows) AppendCsvRow(row, &text);
    // No error string is passed here, so malformed output shows up as missing rows.
    ASSERT_EQ(ReadAll(text), rows) << text;
  }
}

}  // namespace
}  // namespace moldar::cli
