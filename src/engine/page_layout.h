// Field offsets of the data, variable, B+tree and free pages
// (docs/engine.md, sections 1.4 to 1.7).
#pragma once

#include <cstddef>
#include <cstdint>

namespace moldar::engine::layout {

// Data pages.
inline constexpr size_t kDataHighWater = 24;
inline constexpr size_t kDataUsed = 26;
inline constexpr size_t kDataFirstFree = 28;
inline constexpr size_t kDataInList = 30;
inline constexpr size_t kDataNextInList = 32;
inline constexpr uint16_t kNoSlot = 0xFFFF;
inline constexpr uint8_t kSlotFree = 0;
inline constexpr uint8_t kSlotUsed = 1;

// Variable reference within a slot.
inline constexpr size_t kRefPage = 0;
inline constexpr size_t kRefFragment = 4;
inline constexpr size_t kRefStored = 6;
inline constexpr size_t kRefExpanded = 8;
inline constexpr size_t kRefBlanks = 10;

// Variable pages.
inline constexpr size_t kVarEntries = 24;
inline constexpr size_t kVarFreeBytes = 26;
inline constexpr size_t kVarLowest = 28;
inline constexpr size_t kVarInList = 30;
inline constexpr size_t kVarNextInList = 32;
inline constexpr size_t kVarDirectory = 36;
inline constexpr size_t kFragmentHeader = 6;

// B+tree pages.
inline constexpr size_t kTreeKey = 24;
inline constexpr size_t kTreeLevel = 25;
inline constexpr size_t kTreeCount = 26;
inline constexpr size_t kTreePrev = 28;      // leaves
inline constexpr size_t kTreeLeftmost = 28;  // interior nodes
inline constexpr size_t kTreeNext = 32;
inline constexpr size_t kTreeEntries = 36;

// Free pages.
inline constexpr size_t kFreeNext = 24;

}  // namespace moldar::engine::layout
