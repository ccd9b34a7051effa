#pragma once

#include <QList>

class QWidget;

namespace hintarium {

// The look of every window: the Fusion style, the classic grey palette, "MS Sans Serif" at
// 11 pixels (Liberation Sans or DejaVu Sans where it is missing).
void ApplyWindowLook();

// Fixed client size, a title bar with only a close box (or none), centred on the screen.
void MakeFixedDialog(QWidget& window, int width, int height, bool close_box = true);
void CenterOnScreen(QWidget& window);

// The Tab order: each widget is followed by the next one of the list.
void ChainFocus(const QList<QWidget*>& widgets);

}  // namespace hintarium
