#pragma once

#include <QWidget>
#include <vector>

namespace hintarium {

class FlatButton;
class Settings;
class Shell;

// The links page: the product's network, two download portals, eleven cheat sites and a
// pre-addressed mail for submitting a link.
class LinksPage : public QWidget {
  Q_OBJECT

 public:
  LinksPage(const Settings& settings, Shell& shell, QWidget* parent = nullptr);

  // The widgets Tab visits on this page, in order.
  QList<QWidget*> FocusOrder() const;

  // Every button of the page, top to bottom, left to right.
  const std::vector<FlatButton*>& Buttons() const { return buttons_; }

 private:
  std::vector<FlatButton*> buttons_;
};

// Caption of a link button: the host of its address, or the address itself.
QString LinkCaption(const std::string& address);

}  // namespace hintarium
