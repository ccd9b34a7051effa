#pragma once

#include <QStatusBar>
#include <vector>

class QLabel;

namespace hintarium {

// A status bar of fixed-width text panels, numbered from 0 at the left.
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
