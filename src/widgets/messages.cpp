#include "widgets/messages.h"

#include "platform/term/cp437.h"
#include "platform/ui/message_box.h"

namespace moldar::widgets {

void InformationMessage(std::string_view text) {
  ui::MessageBox(term::Cp437ToUtf8(text), ui::kMessageInformation | ui::kMessageOkButton);
}

void ErrorMessage(std::string_view text) {
  ui::MessageBox(term::Cp437ToUtf8(text), ui::kMessageError | ui::kMessageOkButton);
}

}  // namespace moldar::widgets
