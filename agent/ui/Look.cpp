/*
 * Gives the program's windows a shared look: one font, the caption and program icon,
 * panel-coloured backgrounds, caption-and-control grid rows and section headers. SetUpWindow sets
 * caption, icon and font on a window. AddPanel gives a dialog a margin-free layout holding one
 * painted panel, and the dialog's controls go on that panel.
 */
#include "agent/ui/Look.h"

#include "agent/ui/Icons.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

namespace brenvik::ui {

QFont WindowFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    // A pixel size, not a point size, so the text keeps the same height in pixels whatever the
    // screen's resolution.
    font.setPixelSize(11);
    return font;
}

void SetUpWindow(QWidget* window, const QString& caption) {
    window->setWindowTitle(caption);
    window->setWindowIcon(AppIcon());
    window->setFont(WindowFont());
}

QLabel* AddLabelled(QGridLayout* grid, int row, int column, const QString& caption, QWidget* control,
                    int controlColumns) {
    // The label starts with the control's parent; adding it to the grid then places it in the
    // grid's widget.
    auto* label = new QLabel(caption, control->parentWidget());
    grid->addWidget(label, row, column);
    // The control starts in the next column and spans controlColumns columns: column 0 with 2 puts
    // the label in 0 and the control in 1 and 2.
    grid->addWidget(control, row, column + 1, 1, controlColumns);
    return label;
}

void PaintAsPanel(QWidget* widget) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, kPanelColour);
    widget->setPalette(pal);
    // Without automatic fill, a plain QWidget never paints its Window colour, so the palette alone
    // would not show.
    widget->setAutoFillBackground(true);
}

QWidget* AddPanel(QWidget* dialog) {
    auto* outer = new QVBoxLayout(dialog);
    // No margins, so the panel reaches every edge of the dialog.
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(dialog);
    PaintAsPanel(panel);
    outer->addWidget(panel);
    return panel;
}

QWidget* SectionHeader(const QString& caption, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, header);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Highlight));
    label->setPalette(pal);
    auto* line = new QFrame(header);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(label);
    // Stretch 1 gives the line all the width the label does not take.
    row->addWidget(line, 1);
    return header;
}

} // namespace brenvik::ui
