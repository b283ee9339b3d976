// Screen-reader support beyond the toolkit's own: installed once, right
// after the application object is made and before the first window.
#pragma once

namespace tavik::ui {

void installAccessibility();

} // namespace tavik::ui
