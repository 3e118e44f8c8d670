/*
 * Converts CP437 text to UTF-8 before showing it in a message box, so callers must not pass text
 * that is UTF-8 already.
 */
#include "widgets/messages.h"

#include "platform/text/cp437.h"
#include "platform/ui/message_box.h"

namespace moldar::widgets {

void InformationMessage(std::string_view text) {
  ui::MessageBox(text::Cp437ToUtf8(text), ui::kMessageInformation | ui::kMessageOkButton);
}

void ErrorMessage(std::string_view text) {
  ui::MessageBox(text::Cp437ToUtf8(text), ui::kMessageError | ui::kMessageOkButton);
}

}  // namespace moldar::widgets
