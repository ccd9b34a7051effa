#include "viewer/panel_status_bar.h"

#include <QLabel>

namespace hintarium {

PanelStatusBar::PanelStatusBar(const std::vector<int>& widths, QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
  for (int width : widths) {
    auto* panel = new QLabel(this);
    panel->setFixedWidth(width);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setTextFormat(Qt::PlainText);
    panel->setContentsMargins(2, 0, 2, 0);
    addWidget(panel);
    panels_.push_back(panel);
  }
}

QString PanelStatusBar::PanelText(int panel) const { return panels_.at(static_cast<size_t>(panel))->text(); }

void PanelStatusBar::SetPanelText(int panel, const QString& text) {
  panels_.at(static_cast<size_t>(panel))->setText(text);
}

void PanelStatusBar::ClearPanels() {
  for (QLabel* panel : panels_) panel->clear();
}

}  // namespace hintarium
