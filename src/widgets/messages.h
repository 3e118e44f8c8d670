// The application's message boxes: success in the information box, the
// few warnings in the error box, each with an OK button, centred on the
// desktop. Texts are the system's own CP437 texts.
#pragma once

#include <string_view>

namespace moldar::widgets {

void InformationMessage(std::string_view text);
void ErrorMessage(std::string_view text);

}  // namespace moldar::widgets
