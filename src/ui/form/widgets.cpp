/*
 * Small helpers that the forms build on: conversion between UTF-8 and QString, caption lookup,
 * labels and divider lines. The widgets made here start without a parent, so the caller has to put
 * them in a layout or give them one.
 */
#include "ui/form/widgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include "ui/text/labels.h"

namespace ui {

QString ToQString(std::string_view text) {
  // The size is passed because a string_view need not end in a null character.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToStdString(const QString& text) {
  return text.toStdString();
}

QString LabelText(std::string_view key) {
  return ToQString(functions::GetLabel(key));
}

QLabel* MakeLabel(const QString& objectName, const QString& text, bool bold) {
  auto* label = new QLabel(text);
  label->setObjectName(objectName);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

LineWidget::LineWidget(const QColor& colour, QWidget* parent) : QWidget(parent), colour_(colour) {
  // Fixed at one pixel high and free to grow sideways, so a layout can stretch the line but not
  // thicken it.
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LineWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colour_);
}

QWidget* MakeDivider(const QString& objectName, const QString& lineName, const QColor& colour) {
  auto* divider = new QWidget;
  divider->setObjectName(objectName);
  auto* grid = new QGridLayout(divider);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(0);
  // Three equal rows, the line in the middle one.
  for (int row = 0; row < 3; ++row) grid->setRowMinimumHeight(row, 6);
  auto* line = new LineWidget(colour);
  line->setObjectName(lineName);
  // Only a vertical alignment is given, so the line still fills the cell's width. Adding it to the
  // grid also makes the divider its owner.
  grid->addWidget(line, 1, 0, Qt::AlignVCenter);
  return divider;
}

}  // namespace ui
