#pragma once

#include <QWidget>

namespace hintarium {

class FlatButton;
class Settings;
class Shell;

// The news page: what the newest database product offers, and its download.
class NewsPage : public QWidget {
  Q_OBJECT

 public:
  NewsPage(const Settings& settings, Shell& shell, QWidget* parent = nullptr);

  // The widgets Tab visits on this page, in order.
  QList<QWidget*> FocusOrder() const;

  FlatButton* DownloadButton() const { return download_; }

 private:
  FlatButton* download_ = nullptr;
};

}  // namespace hintarium
