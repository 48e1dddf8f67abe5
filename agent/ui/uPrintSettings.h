#pragma once

#include "agent/ui/SettingsDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace brenvik {
class PrinterDevice;
} // namespace brenvik

namespace brenvik::ui {

// The modal dialog "Настройки на печат": printer, company and business-group codes, printer
// number, polling interval and the start and close flags, kept in [Settings] of the ini file.
// "Ok" checks the two codes, writes every key and registers (or removes) the start at login.
class TfPrintSettings : public SettingsDialog {
    Q_OBJECT
public:
    // iniPath: the settings file; exePath: the program that the start at login runs.
    TfPrintSettings(const QString& iniPath, const QString& exePath, const PrinterDevice& printers,
                    QWidget* parent = nullptr);
    ~TfPrintSettings() override;

    // Validates and writes; closes with Accepted once everything is written. Raises what a write
    // raises (the caller's guard logs it) and leaves the dialog open.
    void btnOKClick();

    QComboBox* cbSelectedPriner = nullptr;
    QLineEdit* edComp_Id = nullptr;
    QLineEdit* edBusinessGroup_id = nullptr;
    QLineEdit* edPrinterNo = nullptr;
    QSpinBox* seInterval = nullptr;
    QCheckBox* cbAutoPrint = nullptr;
    QCheckBox* cblMinimizeOnX = nullptr;
    QCheckBox* cbAutoStartUp = nullptr;
    QCheckBox* cbStartMinimized = nullptr;

private:
    void FormCreate(const PrinterDevice& printers);

    QString m_exePath;
};

} // namespace brenvik::ui
