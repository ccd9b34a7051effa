#pragma once

#include <QDialog>
#include <string>
#include <vector>

namespace hintarium {

// What the About box names (Windows-1252): the web-service line, the home page and the two
// network sites.
struct AboutTexts {
  std::string web_service;
  std::string home_page;
  std::vector<std::string> network_sites;
};

// The About box: a frame "[ About ]" with the product's lines and a Close button.
class TForm2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(const AboutTexts& texts, QWidget* parent = nullptr);

  // The lines of the box's text.
  static QStringList AboutLines(const AboutTexts& texts);
};

}  // namespace hintarium
