#include "agent/ui/uPrintSettings.h"

#include "agent/ui/ExceptionGuard.h"
#include "agent/ui/Icons.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

namespace brenvik::ui {

namespace {
const QString kSettings = QStringLiteral("Settings");
} // namespace

TfPrintSettings::TfPrintSettings(const QString& iniPath, const QString& exePath,
                                 const PrinterDevice& printers, QWidget* parent)
    : QDialog(parent), iniF(std::make_unique<IniFile>(iniPath)), m_exePath(exePath) {
    setWindowTitle(QStringLiteral("Настройки на печат"));
    setWindowIcon(AppIcon());
    setFont(WindowFont());

    QWidget* tsMainData = AddPanel(this);

    auto* grid = new QGridLayout(tsMainData);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    auto label = [&](const QString& text, int row, int column) {
        grid->addWidget(new QLabel(text, tsMainData), row, column);
    };

    cbSelectedPriner = new QComboBox(tsMainData);
    cbSelectedPriner->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    label(QStringLiteral("Принтер"), 0, 0);
    grid->addWidget(cbSelectedPriner, 0, 1, 1, 3);

    edComp_Id = new QLineEdit(tsMainData);
    edBusinessGroup_id = new QLineEdit(tsMainData);
    label(QStringLiteral("Компания код"), 1, 0);
    grid->addWidget(edComp_Id, 1, 1);
    label(QStringLiteral("Обект код"), 1, 2);
    grid->addWidget(edBusinessGroup_id, 1, 3);

    edPrinterNo = new QLineEdit(tsMainData);
    seInterval = new QSpinBox(tsMainData);
    seInterval->setRange(INT_MIN, INT_MAX); // no limits
    label(QStringLiteral("Принтер №"), 2, 0);
    grid->addWidget(edPrinterNo, 2, 1);
    label(QStringLiteral("Интервал"), 2, 2);
    grid->addWidget(seInterval, 2, 3);

    cbAutoPrint = new QCheckBox(tsMainData);
    cblMinimizeOnX = new QCheckBox(tsMainData);
    label(QStringLiteral("Автоматичен печат"), 3, 0);
    grid->addWidget(cbAutoPrint, 3, 1);
    label(QStringLiteral("Минимизирай с Х"), 3, 2);
    grid->addWidget(cblMinimizeOnX, 3, 3);

    cbAutoStartUp = new QCheckBox(tsMainData);
    cbStartMinimized = new QCheckBox(tsMainData);
    label(QStringLiteral("Стартирай с Windows"), 4, 0);
    grid->addWidget(cbAutoStartUp, 4, 1);
    label(QStringLiteral("Стартирай скрито"), 4, 2);
    grid->addWidget(cbStartMinimized, 4, 3);

    btnOK = new QPushButton(QStringLiteral("Ok"), tsMainData);
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отказ"), tsMainData);
    btnCancel->setAutoDefault(false);
    grid->setRowStretch(5, 1);
    grid->addWidget(btnOK, 6, 1);
    grid->addWidget(btnCancel, 6, 3);
    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    QWidget* order[] = {cbSelectedPriner, edComp_Id,   edBusinessGroup_id, edPrinterNo,
                        seInterval,       cbAutoPrint, cblMinimizeOnX,     cbAutoStartUp,
                        cbStartMinimized, btnOK,       btnCancel};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // 334 x 170 at the original font; the desktop's font may need more room for the labels.
    setFixedSize(sizeHint().expandedTo(QSize(334, 170)));

    Guarded([&] { FormCreate(printers); });
}

TfPrintSettings::~TfPrintSettings() = default;

void TfPrintSettings::FormCreate(const PrinterDevice& printers) {
    cbSelectedPriner->addItems(printers.Printers());
    edComp_Id->setText(iniF->ReadString(kSettings, "Comp_Id", QString()));
    edBusinessGroup_id->setText(iniF->ReadString(kSettings, "BusinessGroup_Id", QString()));
    const QString selected = iniF->ReadString(kSettings, "SelectedPinter", QString());
    cbSelectedPriner->setCurrentIndex(
        selected.isEmpty() ? -1 : cbSelectedPriner->findText(selected, Qt::MatchFixedString));
    cbAutoPrint->setChecked(IntToBool(iniF->ReadInteger(kSettings, "AutoPrint", 1)));
    seInterval->setValue(iniF->ReadInteger(kSettings, "Interval", 5));
    cbAutoStartUp->setChecked(IntToBool(iniF->ReadInteger(kSettings, "AutoStart", 0)));
    edPrinterNo->setText(QString::number(iniF->ReadInteger(kSettings, "PrinterNo", 1)));
    cbStartMinimized->setChecked(IntToBool(iniF->ReadInteger(kSettings, "StartMinimized", 1)));
    cblMinimizeOnX->setChecked(IntToBool(iniF->ReadInteger(kSettings, "MinimizeOnX", 1)));
}

void TfPrintSettings::btnOKClick() {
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
    SetAutoStart(m_exePath, cbAutoStartUp->isChecked());
    iniF->WriteInteger(kSettings, "AutoStart", BoolToInt(cbAutoStartUp->isChecked()));
    bool isInteger = false;
    const int printerNo = edPrinterNo->text().toInt(&isInteger);
    if (!isInteger)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(edPrinterNo->text()));
    iniF->WriteInteger(kSettings, "PrinterNo", printerNo);
    iniF->WriteInteger(kSettings, "StartMinimized", BoolToInt(cbStartMinimized->isChecked()));
    iniF->WriteInteger(kSettings, "MinimizeOnX", BoolToInt(cblMinimizeOnX->isChecked()));
    accept();
}

} // namespace brenvik::ui
