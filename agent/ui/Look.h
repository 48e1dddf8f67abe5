#pragma once

#include <QColor>
#include <QFont>

class QGridLayout;
class QLabel;
class QWidget;

namespace brenvik::ui {

// The panel colour that every window's controls sit on (red 218, green 234, blue 253).
inline const QColor kPanelColour(218, 234, 253);

// The windows' font: the desktop's sans font at 11 pixels.
QFont WindowFont();

// Caption, the program's icon and the windows' font.
void SetUpWindow(QWidget* window, const QString& caption);

// A caption label in the grid's cell and its control in the next cell(s) of the row; the label.
QLabel* AddLabelled(QGridLayout* grid, int row, int column, const QString& caption, QWidget* control,
                    int controlColumns = 1);

// Fills the widget's background with the panel colour.
void PaintAsPanel(QWidget* widget);

// The panel that fills a dialog and carries its controls (a page control with hidden tabs
// holding one sheet: the sheet alone is what shows).
QWidget* AddPanel(QWidget* dialog);

// A section header: a label in the highlight colour with a horizontal line to its right.
QWidget* SectionHeader(const QString& caption, QWidget* parent);

} // namespace brenvik::ui
