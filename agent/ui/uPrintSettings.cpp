/*
 * Builds the print-settings form on the panel that SettingsDialog supplies, fills it from the
 * [Settings] section of the ini file and writes it back on "Ok". The constructor lays the controls
 * out in a four-column grid and fixes the tab order and size. It then calls FormCreate under
 * Guarded, so a failure while listing printers or reading the file goes to the guard instead of
 * leaving the constructor. btnOKClick reads the same controls that FormCreate filled, under the
 * same key names (including "SelectedPinter"), so renaming a key in one needs the same change in
 * the other.
 */
#include "agent/ui/uPrintSettings.h"

#include "agent/ui/ExceptionGuard.h"
#include "agent/ui/Look.h"
#include "agent/ui/MessageBoxes.h"
#include "foundations/StoredFlags.h"
#include "platform/core/Exception.h"
#include "platform/ini/IniFile.h"
#include "platform/report/PrinterDevice.h"
#include "platform/sysinfo/AutoStart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <climits>

namespace brenvik::ui {

namespace {
// Section name shared by every read and write below.
const QString kSettings = QStringLiteral("Settings");
} // namespace

TfPrintSettings::TfPrintSettings(const QString& iniPath, const QString& exePath,
                                 const PrinterDevice& printers, QWidget* parent)
    : SettingsDialog(QStringLiteral("Настройки на печат"), iniPath, parent), m_exePath(exePath) {
    QWidget* tsMainData = Panel();

    auto* grid = new QGridLayout(tsMainData);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // Columns 1 and 3 take any extra width when the dialog grows.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // One row: a label and its control in the left column, and as much in the right one.
    auto row = [&](int r, const QString& left, QWidget* leftControl, const QString& right,
                   QWidget* rightControl) {
        AddLabelled(grid, r, 0, left, leftControl);
        AddLabelled(grid, r, 2, right, rightControl);
    };

    cbSelectedPriner = new QComboBox(tsMainData);
    cbSelectedPriner->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    AddLabelled(grid, 0, 0, QStringLiteral("Принтер"), cbSelectedPriner, 3);

    edComp_Id = new QLineEdit(tsMainData);
    edBusinessGroup_id = new QLineEdit(tsMainData);
    row(1, QStringLiteral("Компания код"), edComp_Id, QStringLiteral("Обект код"), edBusinessGroup_id);

    edPrinterNo = new QLineEdit(tsMainData);
    seInterval = new QSpinBox(tsMainData);
    // With the full int range, setValue never clamps, so any stored Interval, even a negative one,
    // is shown and written back as it is.
    seInterval->setRange(INT_MIN, INT_MAX); // no limits
    row(2, QStringLiteral("Принтер №"), edPrinterNo, QStringLiteral("Интервал"), seInterval);

    cbAutoPrint = new QCheckBox(tsMainData);
    cblMinimizeOnX = new QCheckBox(tsMainData);
    row(3, QStringLiteral("Автоматичен печат"), cbAutoPrint, QStringLiteral("Минимизирай с Х"),
        cblMinimizeOnX);

    cbAutoStartUp = new QCheckBox(tsMainData);
    cbStartMinimized = new QCheckBox(tsMainData);
    row(4, QStringLiteral("Стартирай с Windows"), cbAutoStartUp, QStringLiteral("Стартирай скрито"),
        cbStartMinimized);

    // Row 5 absorbs spare height, keeping the buttons in row 6 at the bottom.
    grid->setRowStretch(5, 1);
    // btnOK and btnCancel come from SettingsDialog; only btnOK is connected here, and its handler
    // runs under Guarded so a throw from a write stays inside the guard.
    grid->addWidget(btnOK, 6, 1);
    grid->addWidget(btnCancel, 6, 3);
    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });

    SetTabOrder({cbSelectedPriner, edComp_Id, edBusinessGroup_id, edPrinterNo, seInterval, cbAutoPrint,
                 cblMinimizeOnX, cbAutoStartUp, cbStartMinimized, btnOK, btnCancel});

    // At least 334 x 170; the desktop's font may need more room for the labels.
    FixSize(minimumSizeHint().expandedTo(QSize(334, 170)));

    // Filling runs after every control exists; a throw part way leaves the fields read so far
    // filled and the rest at their empty defaults.
    Guarded([&] { FormCreate(printers); });
}

TfPrintSettings::~TfPrintSettings() = default;

void TfPrintSettings::FormCreate(const PrinterDevice& printers) {
    // An empty optional means the print system gave no list; the combo then starts empty, apart
    // from the stored name added below.
    const std::optional<QStringList> listed = printers.ListedPrinters();
    cbSelectedPriner->addItems(listed.value_or(QStringList()));
    edComp_Id->setText(iniF->ReadString(kSettings, "Comp_Id", QString()));
    edBusinessGroup_id->setText(iniF->ReadString(kSettings, "BusinessGroup_Id", QString()));
    const QString selected = iniF->ReadString(kSettings, "SelectedPinter", QString());
    // While the print system does not answer, the stored printer cannot be checked: it stays the
    // choice, so that "Ok" for another field does not erase it.
    if (!listed && !selected.isEmpty())
        cbSelectedPriner->addItem(selected);
    // MatchFixedString compares without case, so a stored "hp laserjet" selects a listed "HP
    // LaserJet". A stored name that is not listed gives index -1, currentText() is then empty, and
    // "Ok" writes an empty SelectedPinter.
    cbSelectedPriner->setCurrentIndex(
        selected.isEmpty() ? -1 : cbSelectedPriner->findText(selected, Qt::MatchFixedString));
    // Defaults when a key is missing: auto-print on, interval 5, no start at login, printer 1,
    // start hidden and minimize with X both on.
    cbAutoPrint->setChecked(IntToBool(iniF->ReadInteger(kSettings, "AutoPrint", 1)));
    seInterval->setValue(iniF->ReadInteger(kSettings, "Interval", 5));
    cbAutoStartUp->setChecked(IntToBool(iniF->ReadInteger(kSettings, "AutoStart", 0)));
    edPrinterNo->setText(QString::number(iniF->ReadInteger(kSettings, "PrinterNo", 1)));
    cbStartMinimized->setChecked(IntToBool(iniF->ReadInteger(kSettings, "StartMinimized", 1)));
    cblMinimizeOnX->setChecked(IntToBool(iniF->ReadInteger(kSettings, "MinimizeOnX", 1)));
}

void TfPrintSettings::btnOKClick() {
    // Business group is checked before company, so with both empty only the "Обект код" message
    // shows; nothing is written until both pass.
    if (edBusinessGroup_id->text().isEmpty()) {
        ShowMessageBox(this, BoxKind::Error, QStringLiteral("Невалидна стойност за поле \"Обект код\""));
        return;
    }
    if (edComp_Id->text().isEmpty()) {
        ShowMessageBox(this, BoxKind::Error, QStringLiteral("Невалидна стойност за поле \"Компания код\""));
        return;
    }
    iniF->WriteString(kSettings, "Comp_Id", edComp_Id->text());
    iniF->WriteString(kSettings, "BusinessGroup_Id", edBusinessGroup_id->text());
    iniF->WriteString(kSettings, "SelectedPinter", cbSelectedPriner->currentText());
    iniF->WriteInteger(kSettings, "AutoPrint", BoolToInt(cbAutoPrint->isChecked()));
    iniF->WriteInteger(kSettings, "Interval", seInterval->value());
    // The start at login is registered before its flag is written, so if SetAutoStart throws,
    // AutoStart keeps its old value while the keys above are already saved.
    SetAutoStart(m_exePath, cbAutoStartUp->isChecked());
    iniF->WriteInteger(kSettings, "AutoStart", BoolToInt(cbAutoStartUp->isChecked()));
    bool isInteger = false;
    // Parsed only after the keys above are written: text such as "2a" throws here with Comp_Id
    // through AutoStart saved, PrinterNo, StartMinimized and MinimizeOnX unchanged, and the dialog
    // still open.
    const int printerNo = edPrinterNo->text().toInt(&isInteger);
    if (!isInteger)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(edPrinterNo->text()));
    iniF->WriteInteger(kSettings, "PrinterNo", printerNo);
    iniF->WriteInteger(kSettings, "StartMinimized", BoolToInt(cbStartMinimized->isChecked()));
    iniF->WriteInteger(kSettings, "MinimizeOnX", BoolToInt(cblMinimizeOnX->isChecked()));
    // Reached only when every write returned.
    accept();
}

} // namespace brenvik::ui
