// Running the application's dialogs: validated, run modally on the desktop,
// read back, and disposed within one call.
#pragma once

#include <cstdint>
#include <functional>

namespace moldar::ui {
class Dialog;
class Program;
}  // namespace moldar::ui

namespace moldar::app {

// Validates `dialog` (one that failed to build is disposed and cmCancel
// returned without running it), calls `prepare` (when given), runs it
// modally on the desktop, calls `read_back` with the result (when given),
// and disposes of it. Returns the command that ended it.
uint16_t RunDialog(ui::Program& program, ui::Dialog* dialog, const std::function<void()>& prepare = nullptr,
                   const std::function<void(uint16_t)>& read_back = nullptr);

}  // namespace moldar::app
