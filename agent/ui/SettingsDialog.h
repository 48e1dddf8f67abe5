#pragma once

#include <QDialog>
#include <initializer_list>
#include <memory>

class QPushButton;

namespace brenvik {
class IniFile;
} // namespace brenvik

namespace brenvik::ui {

// What the two settings dialogs share: a fixed-size window centred on the desktop (inside the work area), the
// panel that carries the controls, the ini file that they read when they open and write on "Ok", and the "Ok"
// (default) and "Отказ" (Esc) buttons, which each dialog places and "Ok" wires itself.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    ~SettingsDialog() override;

    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    SettingsDialog(const QString& caption, const QString& iniPath, QWidget* parent);

    // The panel that carries the controls.
    QWidget* Panel() const { return m_panel; }
    // Once the controls are laid out: the window takes its size and its place.
    void FixSize(const QSize& size);
    // The order in which Tab goes through the controls; the dialog opens with the keyboard on the
    // first of them that Tab stops at.
    void SetTabOrder(std::initializer_list<QWidget*> order);

    std::unique_ptr<IniFile> iniF;

private:
    QWidget* m_panel = nullptr;
};

} // namespace brenvik::ui
