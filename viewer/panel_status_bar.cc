/*
 * Builds a status bar of sunken plain-text label panels, one for each entry of the given widths.
 * The panels are then read, set and cleared by their index.
 */
#include "viewer/panel_status_bar.h"

#include <QLabel>

namespace hintarium {

PanelStatusBar::PanelStatusBar(const std::vector<int>& widths, QWidget* parent)
    : QStatusBar(parent) {
  // With no size grip and no item borders, each panel's own sunken frame is the only border drawn.
  setSizeGripEnabled(false);
  setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
  for (size_t i = 0; i < widths.size(); ++i) {
    auto* panel = new QLabel(this);
    // The last panel reaches the bar's right edge; the others keep their widths.
    const bool last = i + 1 == widths.size();
    if (last) {
      panel->setMinimumWidth(widths[i]);
    } else {
      panel->setFixedWidth(widths[i]);
    }
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setTextFormat(Qt::PlainText);
    panel->setContentsMargins(2, 0, 2, 0);
    // Only the last panel gets stretch 1, so it takes the space that is left; with widths {50} the
    // single panel starts at 50 pixels and grows to the bar's width.
    addWidget(panel, last ? 1 : 0);
    panels_.push_back(panel);
  }
}

QString PanelStatusBar::PanelText(int panel) const {
  // at() throws std::out_of_range for a panel number past the last, and a negative number turns
  // into a huge size_t that fails the same way.
  return panels_.at(static_cast<size_t>(panel))->text();
}

void PanelStatusBar::SetPanelText(int panel, const QString& text) {
  panels_.at(static_cast<size_t>(panel))->setText(text);
}

void PanelStatusBar::ClearPanels() {
  for (QLabel* panel : panels_) panel->clear();
}

}  // namespace hintarium
