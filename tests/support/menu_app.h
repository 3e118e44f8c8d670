// An application on a headless terminal with a menu bar and a status line,
// driven by a script: each step runs when the program has handled all input
// so far and waits for more (its idle step), checks the screen or state, and
// queues the next input. The program ends after the last step.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/term/headless_terminal.h"
#include "platform/text/utf8.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop.h"
#include "platform/ui/keys.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/menu_box.h"
#include "platform/ui/status_line.h"
#include "support/headless_screen.h"

namespace moldar::ui::testing {

// Commands of the sample menus.
enum : uint16_t {
  kCmOpen = 100,
  kCmRecover = 101,
  kCmLoad = 102,
  kCmSave = 103,
  kCmClone = 104,
  kCmCreate = 105,
  kCmCloseFile = 110,
  kCmGetNext = 111,
  kCmGetPrev = 112,
  kCmGetFirst = 113,
  kCmGetLast = 114,
  kCmInsert = 126,
  kCmSetOwner = 150,
  kCmClearOwner = 151,
  kCmUnload = 201,
  kCmReset = 203,
  kCmPageSize = 205,
  kCmAbout = 206,
  kCmColors = 207,
  kCmColorPalette = 211,
  kCmBlackWhite = 212,
  kCmMonochrome = 213,
  kCmToggleVideo = 214,
  kCmPrint = 217,
  kCmInputKey = 1005,
  kCmOutputKey = 1029,
};

// The menus of the utility's menu bar, in part.
inline std::unique_ptr<Menu> SampleMenu() {
  return NewMenu(
      NewSubMenu("~\xF0~", kNoHelpContext, NewMenu(NewItem("~A~bout...", "", 0, kCmAbout))) +
      NewSubMenu("~F~ile", kNoHelpContext,
                 NewMenu(NewItem("~O~pen...", "Ctrl-O", 0x180F, kCmOpen) + NewItem("Create...", "", 0, kCmCreate) +
                         NewItem("Clone...", "", 0, kCmClone) + NewItem("Recover...", "", 0, kCmRecover) +
                         NewItem("Load...", "", 0, kCmLoad) + NewItem("Save...", "", 0, kCmSave) +
                         NewItem("~C~lose", "Ctrl-C", 0x2E03, kCmCloseFile) + NewLine() +
                         NewItem("Set Owner", "", 0, kCmSetOwner) + NewItem("Clear Owner", "", 0, kCmClearOwner) +
                         NewLine() + NewItem("~U~nload Manager", "", 0, kCmUnload) +
                         NewItem("~R~eset  Manager", "", 0, kCmReset) + NewItem("E~x~it", "Alt-X", kKeyAltX, cmQuit))) +
      NewSubMenu("~I~nput", kNoHelpContext,
                 NewMenu(NewSubMenu("~K~ey Path", kNoHelpContext, NewMenu(NewItem("  Key  1", "", 0, kCmInputKey))) +
                         NewLine() + NewItem("Get ~F~irst", "Ctrl-Home", kKeyCtrlHome, kCmGetFirst) +
                         NewItem("Get ~L~ast", "Ctrl-End", kKeyCtrlEnd, kCmGetLast) +
                         NewItem("Get ~P~revious", "Ctrl-P", 0x1910, kCmGetPrev) +
                         NewItem("Get ~N~ext", "Ctrl-N", 0x310E, kCmGetNext))) +
      NewSubMenu("~O~utput", kNoHelpContext,
                 NewMenu(NewSubMenu("~K~ey Path", kNoHelpContext, NewMenu(NewItem("  Key  1", "", 0, kCmOutputKey))) +
                         NewLine() + NewItem("~I~nsert", "Ctrl-I", 0x1709, kCmInsert))) +
      NewSubMenu("~V~iew", kNoHelpContext, NewMenu(NewItem("~S~tatistics", "Alt-S", 0x1F00, 140))) +
      NewSubMenu("~L~ocks", kNoHelpContext, NewMenu(NewItem("  ~N~o Locks ", "", 0, 1000))) +
      NewSubMenu("~W~indow", kNoHelpContext,
                 NewMenu(NewItem("~Z~oom", "F5", kKeyF5, cmZoom) + NewItem("~C~lose", "F4", kKeyF4, cmClose) +
                         NewItem("~T~ile", "F2", kKeyF2, cmTile) + NewItem("~C~ascade", "F3", kKeyF3, cmCascade) +
                         NewItem("Pr~i~nt", "", 0, kCmPrint))) +
      NewSubMenu("~M~isc", kNoHelpContext,
                 NewMenu(NewItem("~P~age size...", "", 0, kCmPageSize) +
                         NewSubMenu("~O~ptions", kNoHelpContext,
                                    NewMenu(NewItem("~C~olors...", "", 0, kCmColors) +
                                            NewSubMenu("~D~efault Colors", kNoHelpContext,
                                                       NewMenu(NewItem("~C~olor", "", 0, kCmColorPalette) +
                                                               NewItem("~B~lack and White", "", 0, kCmBlackWhite) +
                                                               NewItem("~M~onochrome", "", 0, kCmMonochrome))) +
                                            NewItem("Toggle ~V~ideo Mode", "", 0, kCmToggleVideo))))));
}

inline std::unique_ptr<StatusDef> SampleStatus() {
  return NewStatusDef(0, 0xFFFF,
                      NewStatusKey("", kKeyF10, cmMenu) + NewStatusKey("~Alt-X~ Exit", kKeyAltX, cmQuit) +
                          NewStatusKey("~Ctrl-Home~ First", kKeyCtrlHome, kCmGetFirst) +
                          NewStatusKey("~Ctrl-End~ Last", kKeyCtrlEnd, kCmGetLast) +
                          NewStatusKey("~Ctrl-N~ Next", 0x310E, kCmGetNext) +
                          NewStatusKey("~Ctrl-P~ Prev", 0x1910, kCmGetPrev));
}

class MenuApp : public Application {
 public:
  using BarMaker = std::function<std::unique_ptr<View>(const Rect&, std::unique_ptr<Menu>)>;
  using StatusMaker = std::function<std::unique_ptr<View>(const Rect&, std::unique_ptr<StatusDef>)>;

  MenuApp(term::HeadlessTerminal& t, std::unique_ptr<Menu> menu, std::unique_ptr<StatusDef> status,
          BarMaker make_bar = nullptr, StatusMaker make_status = nullptr)
      : Application(t, [this] { return now_ms; }),
        terminal_(t),
        menu_(std::move(menu)),
        status_(std::move(status)),
        make_bar_(std::move(make_bar)),
        make_status_(std::move(make_status)) {
    Init();
  }

  std::unique_ptr<View> InitMenuBar(const Rect& r) override {
    if (!menu_) return nullptr;
    Rect row(r.a.x, r.a.y, r.b.x, r.a.y + 1);
    if (make_bar_) return make_bar_(row, std::move(menu_));
    return std::make_unique<ui::MenuBar>(row, std::move(menu_));
  }
  std::unique_ptr<View> InitStatusLine(const Rect& r) override {
    if (!status_) return nullptr;
    Rect row(r.a.x, r.b.y - 1, r.b.x, r.b.y);
    if (make_status_) return make_status_(row, std::move(status_));
    return std::make_unique<ui::StatusLine>(row, std::move(status_));
  }

  // Records every command event that reaches the application; then, after
  // the views had it, hands one nobody consumed to on_command (the place of
  // the application's own command handling).
  void HandleEvent(Event& e) override {
    if (e.what == EventKind::kCommand) commands.push_back(e.message.command);
    Application::HandleEvent(e);
    if (e.what == EventKind::kCommand && on_command) on_command(e.message.command);
  }
  void Idle() override {
    Application::Idle();
    if (on_idle) on_idle();
  }

  ui::MenuBar* Bar() const { return static_cast<ui::MenuBar*>(MenuBar()); }
  ui::StatusLine* Status() const { return static_cast<ui::StatusLine*>(StatusLine()); }
  // The menu level being run, or nullptr when no menu is in use.
  static MenuView* Running() { return dynamic_cast<MenuView*>(View::TopView()); }

  // Runs the program; steps[i] runs at the i-th idle step.
  void Script(std::vector<std::function<void()>> steps) {
    size_t next = 0;
    on_idle = [&] {
      Flush();
      if (next < steps.size()) {
        std::function<void()> step = steps[next++];
        step();
      } else {
        terminal_.Close();
      }
    };
    Run();
    on_idle = nullptr;
  }

  bool Saw(uint16_t command) const {
    for (uint16_t c : commands)
      if (c == command) return true;
    return false;
  }

  std::vector<uint16_t> commands;
  std::function<void()> on_idle;
  std::function<void(uint16_t)> on_command;
  int64_t now_ms = 1000;  // the clock stands still: no double clicks by time, no mouse repeats

 private:
  term::HeadlessTerminal& terminal_;
  std::unique_ptr<Menu> menu_;
  std::unique_ptr<StatusDef> status_;
  BarMaker make_bar_;
  StatusMaker make_status_;
};

// The text of the highlighted item of the running level ("" for none).
inline std::string CurrentText() {
  MenuView* v = MenuApp::Running();
  return v && v->Current() ? v->Current()->text : std::string();
}

}  // namespace moldar::ui::testing
