/*
 * Turns numeric status and operation codes into fixed English texts. Two constant tables hold
 * pairs of code and text, and one binary search serves both, so each public function only picks
 * its table and its fallback text. Nothing is allocated or changed at run time: the returned views
 * point at string literals and stay valid for the life of the program.
 */
#include "record/status_text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace moldar::record {
namespace {

using Entry = std::pair<int16_t, std::string_view>;

// Entries must stay in ascending order of code, because Find searches by halving; an entry out of
// place could make itself or its neighbours unfindable. Gaps are allowed: 13, 31 to 35 and 60 to
// 73, for example, have no entry and get the fallback text. The array size is deduced from the
// list, so a new line needs no count changed.
constexpr std::array kStatusTexts = std::to_array<Entry>({
    {0, "No error"},
    {1, "Invalid operation"},
    {2, "I/O error"},
    {3, "File not open"},
    {4, "Key value not found"},
    {5, "Duplicate keys not allowed"},
    {6, "Invalid key number"},
    {7, "Different key number from previous read"},
    {8, "Invalid file positioning"},
    {9, "End of file"},
    {10, "Key data may not be modified"},
    {11, "Invalid file name"},
    {12, "File not found"},
    {14, "Pre-Image file open error"},
    {15, "Pre-Image file I/O error"},
    {16, "Expansion file error"},
    {17, "Close error"},
    {18, "Disk full"},
    {19, "Unrecoverable error, File may be corrupt"},
    {20, "Record Manager not loaded"},
    {21, "Key buffer too short"},
    {22, "Data buffer too short"},
    {23, "Position block is not 128 bytes in size"},
    {24, "Page size error"},
    {25, "File creation error"},
    {26, "Number of keys is invalid"},
    {27, "Invalid key position"},
    {28, "Invalid record length"},
    {29, "Invalid key length"},
    {30, "File is not a record file"},
    {36, "/T option was not specified"},
    {37, "A transaction is already active"},
    {38, "Transaction control file I/O error"},
    {39, "No begin transaction issued"},
    {40, "Maximum number of transaction files (12) exceeded"},
    {41, "Operation not allowed"},
    {42, "Incomplete accelerated access, File may be corrupt"},
    {43, "Invalid record address"},
    {44, "Null key path"},
    {45, "Inconsistent key flags"},
    {46, "Access to file denied"},
    {47, "Maximum number of files open"},
    {48, "Invalid alternate collating sequence definition"},
    {49, "Key type error"},
    {50, "Owner is already set"},
    {51, "Invalid owner"},
    {52, "Error writing cache buffer"},
    {53, "Invalid record manager version"},
    {54, "Variable page error"},
    {55, "Autoincrement key error"},
    {56, "A supplemental index is damaged"},
    {57, "Expanded memory error"},
    {58, "Compression buffer too short"},
    {59, "File already exists"},
    {74, "Automatic transaction abort"},
    {78, "Deadlock detected"},
    {80, "Record has been changed"},
    {81, "File lock error"},
    {82, "File positioning lost"},
    {83, "Read outside of a transaction"},
    {84, "Record in use"},
    {85, "File in use"},
    {86, "File table is full"},
    {87, "No file handles available"},
    {88, "Incompatible file open mode"},
    {90, "Redirected device table full"},
    {91, "Server error"},
    {92, "Transaction table full"},
    {93, "Lock types are incompatible"},
    {94, "Permission error"},
    {95, "Session no longer valid"},
    {96, "Communications environment error"},
    {97, "Data message to small"},
    {98, "Internal TTS error"},
    {120, "Out of Memory"},
});

// Follows the same ascending rule as the status table. Codes 16 to 18 have no entry, and 36 is the
// highest.
constexpr std::array kOperationNames = std::to_array<Entry>({
    {0, "Open file"},
    {1, "Close file"},
    {2, "Insert new record"},
    {3, "Update existing record"},
    {4, "Delete record"},
    {5, "Read record equal to key"},
    {6, "Read next record"},
    {7, "Read previous record"},
    {8, "Read record greater than key"},
    {9, "Read record greater than or equal to key"},
    {10, "Read record less than key"},
    {11, "Read record less than or equal to key"},
    {12, "Read first record"},
    {13, "Read last record"},
    {14, "Create file"},
    {15, "Get file statistics"},
    {19, "Begin transaction"},
    {20, "End transaction"},
    {21, "Abort transaction"},
    {22, "Get record position"},
    {23, "Read record by position"},
    {24, "Step to next record"},
    {25, "Unload record manager"},
    {26, "Get version number"},
    {27, "Unlock"},
    {28, "Reset record manager"},
    {29, "Set file owner"},
    {30, "Clear file owner"},
    {31, "Creating supplemental index"},
    {32, "Dropping supplemental index"},
    {33, "Step to first record"},
    {34, "Step to last record"},
    {35, "Step to previous record"},
    {36, "Check file"},
});

// `table` must be sorted by code. The array length is a template parameter, so the two tables may
// differ in size.
template <size_t N>
std::string_view Find(const std::array<Entry, N>& table, int16_t code, std::string_view otherwise) {
  // Gives the first entry whose code is not less than `code`, or the end when all are smaller.
  auto it = std::lower_bound(table.begin(), table.end(), code, [](const Entry& e, int16_t c) { return e.first < c; });
  // Landing on an entry does not mean a match: status 13 lands on 14, and a negative code lands on
  // 0, so the codes are compared. Status 121 lands on the end, which must be tested first because
  // it cannot be dereferenced.
  return it != table.end() && it->first == code ? it->second : otherwise;
}

}  // namespace

std::string_view StatusText(int16_t status) { return Find(kStatusTexts, status, "Unknown error"); }

// A code above 36 runs off the table, so a caller has to take any lock bias off before asking.
std::string_view OperationName(int16_t operation) { return Find(kOperationNames, operation, "Unknown operation"); }

}  // namespace moldar::record
