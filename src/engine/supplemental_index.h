// Supplemental indexes: a key added to a file that already has records
// (Create Supplemental Index) and dropped again (Drop Supplemental Index).
// Each is one journaled commit: after a crash the file has the whole new
// key or none of it (docs/engine-owners.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/record_file.h"

namespace moldar::engine {

// The segments of one key as Create takes them (16 bytes each), with the
// supplemental flag; *used: bytes read.
Status ParseKeySpec(const uint8_t* file_spec, size_t length, std::vector<SegmentDef>* out, size_t* used);

// Adds the key whose segment specs (16 bytes each, as Create takes them,
// followed by an alternate collating sequence when a segment asks for one
// and the file has none) are in file_spec, and builds its entries from the
// records. The segments get the supplemental flag. The new key is the
// file's last.
Status AddSupplementalIndex(RecordFile& f, const uint8_t* file_spec, size_t length);

// Drops key k, which must have been added by AddSupplementalIndex (41
// otherwise); the keys after it move down by one.
Status DropSupplementalIndex(RecordFile& f, int k);

}  // namespace moldar::engine
