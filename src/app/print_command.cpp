/*
 * Prints by lending the front window a print file and asking it to write itself. PrintCommand
 * settles whether an existing file may be replaced, PrintFrontWindow opens the device, binds the
 * print file and sends the broadcast, and the window's lines then come back through
 * DevicePrintFile::WriteLine. A failed write leads from there to the retry question while the
 * broadcast is still being handled.
 */
#include "app/print_command.h"

#include <cstring>
#include <memory>
#include <utility>

#include "app/app_commands.h"
#include "app/settings.h"
#include "app/utility_app.h"
#include "dialogs/file_choice.h"
#include "platform/sys/output_device.h"
#include "platform/text/cp437.h"
#include "platform/ui/button.h"
#include "platform/ui/commands.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/event.h"
#include "platform/ui/message_box.h"
#include "platform/ui/static_text.h"

namespace moldar::app {

DevicePrintFile::DevicePrintFile(sys::OutputDevice& device, RetryQuestion ask_retry)
    : device_(device), ask_retry_(std::move(ask_retry)) {}

// The line is copied into line_ because rest is only a view and must stay valid across retries.
bool DevicePrintFile::WriteLine(std::string_view cp437_bytes) {
  if (cancelled_) return false;
  line_.assign(cp437_bytes);
  line_ += "\r\n";
  std::string_view rest = line_;
  for (;;) {
    size_t written = 0;
    const int error = device_.Write(rest, &written);
    if (error == 0) return true;
    ++failures_;
    // Drops what the device already took: if 5 bytes of a 12-byte line went out, the retry sends
    // the other 7, CR LF included. The minimum keeps remove_prefix within the view. An empty
    // ask_retry_ counts as a refusal.
    rest.remove_prefix(std::min(written, rest.size()));
    if (!ask_retry_ || !ask_retry_(error)) {
      cancelled_ = true;
      return false;
    }
  }
}

bool AskDeviceRetry(ui::Program& program, std::string_view device, int error) {
  const int width = ui::kMessageBoxSize.x, height = ui::kMessageBoxSize.y;
  auto box = ui::MakeCenteredDialog({width, height}, ui::MessageBoxTitle(ui::kMessageWarning));
  std::string text(1, ui::kCenterMark);
  text += "Device not ready";
  text += ui::kLineBreak;
  text += ui::kCenterMark;
  text += text::Cp437ToUtf8(device);
  text += ": ";
  text += std::strerror(error);
  box->Make<ui::StaticText>(ui::Rect(3, 2, width - 2, height - 3), text);
  auto* retry =
      box->Make<ui::Button>(ui::Rect(8, height - 3, 18, height - 1), "~R~etry", ui::cmOK, ui::ButtonFlag::kDefault);
  box->Make<ui::Button>(ui::Rect(20, height - 3, 30, height - 1), "Cancel", ui::cmCancel, ui::ButtonFlag::kNormal);
  retry->Select();
  // Any result other than cmOK counts as Cancel.
  return program.ExecuteDialog(std::move(box)) == ui::cmOK;
}

void PrintFrontWindow(UtilityApp& app, std::string_view device_name, const DevicePrintFile::RetryQuestion& ask_retry) {
  sys::OutputDevice device;
  if (device.Open(device_name) == 0) {
    DevicePrintFile file(device, ask_retry);
    views::SetPrintFile(&file);
    ui::Desktop* desktop = app.GetDesktop();
    ui::View* front = desktop != nullptr ? desktop->Current() : nullptr;
    if (front != nullptr) ui::Message(front, ui::EventKind::kBroadcast, cmPrintView, nullptr);
    // The bound print file is a local, so it must be unbound before this block ends and destroys
    // it.
    views::SetPrintFile(nullptr);
  }
  // Flushed and closed whether or not the open succeeded; between prints the
  // print file discards (SetPrintFile(nullptr) above).
  device.Close();
}

void PrintCommand(UtilityApp& app) {
  const std::string device_name = OutputDevice;
  // A device that is a file replaces it: ask first when one is there.
  const sys::DeviceTarget target = sys::ResolveOutputDevice(device_name);
  if (target.kind == sys::DeviceKind::kFile && !dialogs::ConfirmReplaceFile(target.path)) return;
  PrintFrontWindow(app, device_name, [&](int error) { return AskDeviceRetry(app, device_name, error); });
}

}  // namespace moldar::app
