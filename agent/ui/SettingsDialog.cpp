/*
 * Builds the frame shared by the settings dialogs: the window, its panel, the ini file and the two
 * buttons. Only "Отказ" is wired here, to reject, so each subclass connects "Ok" itself. After
 * laying out its controls, a subclass calls FixSize to fix the size and place the window, and
 * SetTabOrder to set the tab chain and the opening focus.
 */
#include "agent/ui/SettingsDialog.h"

#include "agent/ui/Look.h"
#include "agent/ui/WorkAreaPlacement.h"
#include "platform/ini/IniFile.h"

#include <QPushButton>

namespace brenvik::ui {

SettingsDialog::SettingsDialog(const QString& caption, const QString& iniPath, QWidget* parent)
    : QDialog(parent), iniF(std::make_unique<IniFile>(iniPath)) {
    SetUpWindow(this, caption);
    m_panel = AddPanel(this);
    btnOK = new QPushButton(QStringLiteral("Ok"), m_panel);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отказ"), m_panel);
    // Enter presses the button that has the keyboard; from a field it presses "Ok".
    btnCancel->setAutoDefault(true);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::FixSize(const QSize& size) {
    setFixedSize(size);
    // Centred on the desktop, not over its parent window.
    PlaceInWorkArea(this, Placement::CentreOnDesktop);
}

void SettingsDialog::SetTabOrder(std::initializer_list<QWidget*> order) {
    QWidget* previous = nullptr;
    for (QWidget* control : order) {
        // Links each control to the one before it, so {a, b, c} gives the chain a→b→c.
        if (previous)
            setTabOrder(previous, control);
        previous = control;
    }
    // Skips controls that Tab does not stop at; if no control takes Tab focus, the focus stays
    // where it was.
    for (QWidget* control : order)
        if (control->focusPolicy() & Qt::TabFocus) {
            control->setFocus(Qt::TabFocusReason);
            break;
        }
}

} // namespace brenvik::ui
