// Shared between the layer's own source files; not part of its interface.
#pragma once

#include <functional>

#include "platform/term/cell.h"

namespace moldar::ui {

class View;
class Group;

void SetTopView(View* view);
View* RawTopView();

// The outermost locked group among view (when it is a group) and its owners.
Group* OutermostLocked(const View* view);

// Calls out(gx, gy, first, last, shadowed) for each run of cells x0..x1-1 of
// row y of view (view coordinates) that is visible on the screen, in global
// coordinates; cells first..last-1 of the run are indices relative to x0.
using SpanSink = std::function<void(int gx, int gy, int first, int last, bool shadowed)>;
void VisibleSpans(const View* view, int y, int x0, int x1, const SpanSink& out);

}  // namespace moldar::ui
