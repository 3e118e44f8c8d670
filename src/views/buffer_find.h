// Find bytes and go to an offset in a buffer window.
//
// A find pattern is hex digits (spaces between bytes allowed: "41 42 0D")
// or, after a leading double quote, text ("\"Parker"), whose characters
// are their code-page 437 bytes, with "\xHH" for any byte and "\\" for a
// backslash. An offset is a position from 1 (as the window's "Pos :"
// shows it), in decimal or after "$" in hex.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace moldar::views {

class BufferWindow;

// The bytes a pattern stands for; none for a malformed or empty pattern.
std::optional<std::string> FindPatternBytes(std::string_view pattern);
// The first position from `from` on where `bytes` occurs, going round to
// the start of the buffer; none when it occurs nowhere.
std::optional<uint32_t> FindBytes(std::span<const uint8_t> buffer, std::string_view bytes, uint32_t from);
// The position (from 0) an offset text names within `length` bytes.
std::optional<uint32_t> OffsetPosition(std::string_view text, uint32_t length);

// The dialogs: ask, then move the window's cursor, or say why not.
void FindBytesCommand(BufferWindow& window);
void GoToOffsetCommand(BufferWindow& window);

}  // namespace moldar::views
