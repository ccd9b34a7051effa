#pragma once

#include <QWidget>

class QComboBox;

namespace hintarium {

class FlatButton;
class Settings;
class Shell;

// The info page: the submission mail, the newsletter and the forum.
class InfoPage : public QWidget {
  Q_OBJECT

 public:
  InfoPage(const Settings& settings, Shell& shell, QWidget* parent = nullptr);

  // The widgets Tab visits on this page, in order.
  QList<QWidget*> FocusOrder() const;

  QComboBox* ComboBox1() const { return combo_; }
  FlatButton* SubmitButton() const { return submit_; }
  FlatButton* SubscribeButton() const { return subscribe_; }
  FlatButton* ForumButton() const { return forum_; }

  // "mailto:" + the submission address + "?subject=" + the chosen item, to the shell.
  void SubmitClick();

 private:
  const Settings& settings_;
  Shell& shell_;
  QComboBox* combo_ = nullptr;
  FlatButton* submit_ = nullptr;
  FlatButton* subscribe_ = nullptr;
  FlatButton* forum_ = nullptr;
};

}  // namespace hintarium
