// Help: one table of topics, each for a help context, and the window that
// shows a topic.
//
// A view names its topic by its help_ctx; the focused view's context
// (View::GetHelpCtx, the deepest focused view that has one) picks the topic.
// A topic has a title, a one-line hint the status line shows while its view
// has the focus, and its text: the keys of the view and what they do, one
// line per "\n". The program fills the table once (GlobalHelpTable().Set).
//
// RunHelp shows a topic in a modal window over the screen: Up, Down, PgUp,
// PgDn, Home and End (and the mouse on the scroll bar) scroll, Esc or Enter
// closes it and the screen is as before. A context without a topic shows
// the topic of kNoHelpContext when there is one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/scroller.h"

namespace moldar::ui {

class Program;

struct HelpTopic {
  uint16_t context = kNoHelpContext;
  std::string title;  // the window's title
  std::string hint;   // the status line's hint (ASCII), may be empty
  std::string text;   // UTF-8, lines separated by "\n"
};

class HelpTable {
 public:
  void Set(std::vector<HelpTopic> topics) { topics_ = std::move(topics); }
  void Add(HelpTopic topic) { topics_.push_back(std::move(topic)); }
  // The topic of exactly this context, or nullptr.
  const HelpTopic* Find(uint16_t context) const;
  // The topic shown for a context: its own, else that of kNoHelpContext.
  const HelpTopic* TopicFor(uint16_t context) const;
  const std::vector<HelpTopic>& Topics() const { return topics_; }

 private:
  std::vector<HelpTopic> topics_;
};

HelpTable& GlobalHelpTable();

// The lines of a text, scrolled by its bars and the keys above.
class HelpText : public Scroller {
 public:
  HelpText(const Rect& bounds, ScrollBar* v_scroll_bar, const std::string& text);
  const std::vector<std::string>& Lines() const { return lines_; }
  void Draw() override;
  void HandleEvent(Event& event) override;

 private:
  std::vector<std::string> lines_;
};

class HelpWindow : public Dialog {
 public:
  // Fills `bounds` (normally the desktop's extent, less a margin).
  HelpWindow(const Rect& bounds, const HelpTopic& topic);
  HelpText* Text() const { return text_; }
  void HandleEvent(Event& event) override;

 private:
  HelpText* text_ = nullptr;
};

// Shows the topic for `context` modally on the program's desktop. Does
// nothing while a help window is already open.
void RunHelp(Program& program, uint16_t context);

}  // namespace moldar::ui
