/*
 * Sets the application-wide style, palette and font, and offers helpers that give a window a fixed
 * size and chosen title-bar buttons, centre it on the primary screen, and chain the Tab order of a
 * widget list.
 */
#include "viewer/window_look.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace hintarium {

void ApplyWindowLook() {
  // Each substitution lets a requested family fall back to the listed fonts, tried in order, where
  // it is not installed.
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  QFont::insertSubstitutions(QStringLiteral("Courier New"), {QStringLiteral("Liberation Mono"),
                                                             QStringLiteral("DejaVu Sans Mono")});
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Starting from the style's standard palette keeps every role not set below.
  QPalette palette = QApplication::style()->standardPalette();
  const QColor face(0xd4, 0xd0, 0xc8);
  palette.setColor(QPalette::Window, face);
  palette.setColor(QPalette::Button, face);
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::AlternateBase, QColor(0xf4, 0xf2, 0xee));
  palette.setColor(QPalette::Highlight, QColor(0x0a, 0x24, 0x6a));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe1));
  palette.setColor(QPalette::ToolTipText, Qt::black);
  QApplication::setPalette(palette);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  QApplication::setFont(font);
}

void MakeFixedDialog(QWidget& window, int width, int height, bool close_box) {
  // CustomizeWindowHint drops the default title-bar buttons, so only the title and, if asked, the
  // close box appear.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (close_box) flags |= Qt::WindowCloseButtonHint;
  window.setWindowFlags(flags);
  // setFixedSize sets minimum and maximum alike, so the window cannot be resized.
  window.setFixedSize(width, height);
  // Centred after sizing, since the centre uses the new width and height.
  CenterOnScreen(window);
}

void ChainFocus(const QList<QWidget*>& widgets) {
  // Pairs each widget with its predecessor; a list of zero or one widget sets nothing.
  for (qsizetype i = 1; i < widgets.size(); ++i) QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

void CenterOnScreen(QWidget& window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the window keeps its position.
  if (!screen) return;
  QRect area = screen->availableGeometry();
  // Worked: a 797×565 window in an area centred at (960,520) moves to (960−398, 520−282) =
  // (562,238).
  window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

}  // namespace hintarium
