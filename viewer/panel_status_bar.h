#pragma once

#include <QStatusBar>
#include <vector>

class QLabel;

namespace hintarium {

// A status bar of text panels, numbered from 0 at the left: each is as wide as given, the last
// one reaches on to the bar's right edge.
class PanelStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  PanelStatusBar(const std::vector<int>& widths, QWidget* parent = nullptr);

  QString PanelText(int panel) const;
  void SetPanelText(int panel, const QString& text);
  void ClearPanels();

 private:
  std::vector<QLabel*> panels_;
};

}  // namespace hintarium
