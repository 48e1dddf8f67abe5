/*
 * Builds, fills and saves the server-connection settings dialog. The constructor lays out the
 * widgets and wires their signals, then FormCreate copies the ini values into them. btnOKClick
 * writes them back, and the two test buttons check the server with a throw-away connection or the
 * database through m_steps. Every button handler runs inside Logged, so its exceptions are
 * reported instead of leaving the slot. UserPasswordChanged and opt_ConnectionString carry state
 * between calls: the first decides whether the login password is rewritten, and the second keeps
 * the connection string that each database test edits in place.
 */
#include "agent/ui/uSettings.h"

#include "agent/ui/ConnStrValue.h"
#include "agent/ui/Icons.h"
#include "agent/ui/Look.h"
#include "agent/ui/MessageBoxes.h"
#include "foundations/MD5Hex.h"
#include "foundations/TELException.h"
#include "foundations/TextCodecs.h"
#include "platform/dbx/SqlConnection.h"
#include "platform/ini/IniFile.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace brenvik::ui {

namespace {

const QString kServer = QStringLiteral("Server");
const QString kSettings = QStringLiteral("Settings");
const QString kWindowsAuthentication = QStringLiteral("Windows Authentication");
const QString kSqlServerAuthentication = QStringLiteral("SQL Server Authentication");
const QString kConnected = QStringLiteral("Установена е връзка със сървъра");
const QString kNotConnected = QStringLiteral("Не е установена връзка със сървъра");
const QString kRemovePair(QChar(27));
// Connect and communication time-outs of the test connection, in ms.
constexpr int kTestConnectionTimeout = 12000000;

// A masked line edit for both password boxes; the style sheet sets the character shown in place of
// each typed one.
QLineEdit* passwordBox(QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    return box;
}

// A server row: its label, its box and, after them, its "Тест" button; the button.
QPushButton* addTestedRow(QGridLayout* grid, int row, int column, const QString& caption, QWidget* box) {
    AddLabelled(grid, row, column, caption, box);
    // The button is parented to the box's parent, so it sits in the same panel or group box and is
    // destroyed with it.
    auto* button = new QPushButton(QStringLiteral("Тест"), box->parentWidget());
    button->setToolTip(QStringLiteral("Тест на връзката"));
    button->setAutoDefault(true); // Enter on it tests; "Ok" stays the default of the fields
    // Column + 2 is the cell to the right of the label (column) and the box (column + 1).
    grid->addWidget(button, row, column + 2);
    return button;
}

// Prefers the project's own Exception text, which is already a QString, and falls back to what()
// read as UTF-8 for every other std::exception.
QString messageOf(const std::exception& e) {
    if (const auto* ours = dynamic_cast<const Exception*>(&e))
        return ours->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

TfSettings::TfSettings(const QString& iniPath, DatabaseTestSteps steps, QWidget* parent)
    : SettingsDialog(QStringLiteral("Връзка със сървър"), iniPath, parent), m_steps(std::move(steps)) {
    // BuildControls must come first, because FormCreate writes into the widgets it creates.
    BuildControls();
    FixSize(QSize(470, 474));
    // FormCreate runs under Logged, so an ini read that throws is reported and the dialog is still
    // built, with whatever fields were filled before the failure.
    Logged("FormCreate", [this] { FormCreate(); });
}

TfSettings::~TfSettings() = default;

void TfSettings::BuildControls() {
    QWidget* panel = Panel();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);

    // Kavrel server and login share one grid, so that their labels and boxes line up.
    auto* rows = new QGridLayout;
    // Row 0 spans all four columns. Column 0 below it holds only the picture, so the labelled rows
    // start at column 1.
    rows->addWidget(SectionHeader(QStringLiteral("Връзка с Каврел Сървър"), panel), 0, 0, 1, 4);
    auto* Image5 = new QLabel(panel);
    Image5->setPixmap(ServerPicture(48));
    Image5->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    rows->addWidget(Image5, 1, 0, 3, 1);
    rows->setColumnMinimumWidth(0, 64);
    edtServerName = new QLineEdit(QStringLiteral("KavrelServer.rdmKavrel"), panel);
    // A read-only, unfocusable box whose base colour is set to the button colour, so it reads as a
    // fixed caption rather than an input; FormCreate and btnOKClick never load or save its text.
    edtServerName->setReadOnly(true);
    edtServerName->setFocusPolicy(Qt::NoFocus);
    QPalette face = edtServerName->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    edtServerName->setPalette(face);
    btnTest = addTestedRow(rows, 1, 1, QStringLiteral("Сървър"), edtServerName);
    edServer = new QLineEdit(panel);
    AddLabelled(rows, 2, 1, QStringLiteral("IP Адрес"), edServer);
    ebPort = new QSpinBox(panel);
    // The spin box clamps values outside 1..65535, so a missing Port in the ini, read as 0, shows
    // as 1.
    ebPort->setRange(1, 65535);
    AddLabelled(rows, 3, 1, QStringLiteral("Порт"), ebPort);

    rows->addWidget(SectionHeader(QStringLiteral("Връзка с Каврел"), panel), 4, 0, 1, 4);
    edUser = new QLineEdit(panel);
    AddLabelled(rows, 5, 1, QStringLiteral("Потребител"), edUser, 2);
    medUserPassword = passwordBox(panel);
    AddLabelled(rows, 6, 1, QStringLiteral("Парола"), medUserPassword, 2)->setBuddy(medUserPassword);

    // Database.
    rows->addWidget(SectionHeader(QStringLiteral("Връзка с База Данни"), panel), 7, 0, 1, 4);
    auto* choice = new QHBoxLayout;
    rbUseStandart = new QRadioButton(QStringLiteral("Подразбран"), panel);
    rbUseCustom = new QRadioButton(QStringLiteral("Ръчно зададен"), panel);
    choice->addWidget(rbUseStandart);
    choice->addWidget(rbUseCustom);
    choice->addStretch(1);
    rows->addLayout(choice, 8, 1, 1, 3);
    rows->setColumnStretch(2, 1);
    column->addLayout(rows);

    // The database group box is shown only for a custom connection; rbUseStandartClick and
    // rbUseCustomClick hide and show it.
    gbPBSetings = new QGroupBox(panel);
    auto* dbGrid = new QGridLayout(gbPBSetings);
    // edServerName, the database server, is a separate member from edtServerName above, and only
    // this one is stored in the ini.
    edServerName = new QLineEdit(gbPBSetings);
    btnBDTest = addTestedRow(dbGrid, 0, 0, QStringLiteral("Сървър:"), edServerName);
    edDBName = new QLineEdit(gbPBSetings);
    AddLabelled(dbGrid, 1, 0, QStringLiteral("База данни:"), edDBName);
    cbAuthentication = new QComboBox(gbPBSetings);
    AddLabelled(dbGrid, 2, 0, QStringLiteral("Сигурност:"), cbAuthentication);
    edLogin = new QLineEdit(gbPBSetings);
    lUser = AddLabelled(dbGrid, 3, 0, QStringLiteral("Потребител:"), edLogin);
    medtPassword = passwordBox(gbPBSetings);
    lPass = AddLabelled(dbGrid, 4, 0, QStringLiteral("Парола:"), medtPassword);
    dbGrid->setColumnStretch(1, 1);
    column->addWidget(gbPBSetings);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] {
        Logged("btnOKClick", [this] { btnOKClick(); });
        accept(); // closes with OK also when a write failed
    });
    connect(btnTest, &QPushButton::clicked, this,
            [this] { Logged("btnTestClick", [this] { btnTestClick(); }); });
    connect(btnBDTest, &QPushButton::clicked, this,
            [this] { Logged("btnBDTestClick", [this] { btnBDTestClick(); }); });
    // Connected to clicked, not toggled: the handlers set both buttons themselves, and FormCreate
    // calls them directly to pick the stored choice.
    connect(rbUseStandart, &QRadioButton::clicked, this, [this] { rbUseStandartClick(); });
    connect(rbUseCustom, &QRadioButton::clicked, this, [this] { rbUseCustomClick(); });
    // This also fires when FormCreate adds the two items to the empty combo, since the current
    // index moves from -1 to 0.
    connect(cbAuthentication, &QComboBox::currentIndexChanged, this, [this] { cbAuthenticationChange(); });
    // Any edit sets the flag, including FormCreate's own setText of the stored digest, which is
    // why FormCreate clears it last.
    connect(medUserPassword, &QLineEdit::textChanged, this, [this] { UserPasswordChanged = true; });

    SetTabOrder({edServer, ebPort, edUser, medUserPassword, rbUseStandart, rbUseCustom, btnOK, btnCancel,
                 btnTest, btnBDTest, edServerName, edDBName, cbAuthentication, edLogin, medtPassword});
}

// A SilentAbort ends the handler with no report. Any other std::exception goes to TELException
// with its message and the source TfSettings.<name>. Exceptions of other types are not caught
// here.
void TfSettings::Logged(const char* name, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        TELException(messageOf(e), QStringLiteral("TfSettings.") + QLatin1String(name));
    }
}

void TfSettings::FormCreate() {
    edServer->setText(iniF->ReadString(kServer, "Address", QString()));
    ebPort->setValue(iniF->ReadInteger(kServer, "Port", 0));
    cbAuthentication->addItems({kWindowsAuthentication, kSqlServerAuthentication});
    const QString authentication = iniF->ReadString(kServer, "Authentication", kWindowsAuthentication);
    // Only the exact Windows text picks index 0; any other stored value, including unknown text,
    // selects SQL Server authentication.
    cbAuthentication->setCurrentIndex(authentication == kWindowsAuthentication ? 0 : 1);
    // Called directly so that the login fields match the index even when setCurrentIndex leaves
    // the index as it was and emits no change signal.
    cbAuthenticationChange();
    // btnOKClick stores the password MIME64-encoded, and it is decoded back to plain text here.
    medtPassword->setText(DecodeText(iniF->ReadString(kServer, "Password", QString()), kFormatMIME64));
    edServerName->setText(iniF->ReadString(kServer, "ServerName", QString()));
    edDBName->setText(iniF->ReadString(kServer, "DBName", QString()));
    edLogin->setText(iniF->ReadString(kServer, "Login", QString()));
    // Any nonzero value means custom. The click handlers are called directly so that both radio
    // buttons and the group's visibility are set together.
    if (iniF->ReadInteger(kServer, "CustomConnection", 0) != 0)
        rbUseCustomClick();
    else
        rbUseStandartClick();
    edUser->setText(iniF->ReadString(kSettings, "UserName", QString()));
    // The stored digest fills the box as it is: the password itself is never shown.
    medUserPassword->setText(iniF->ReadString(kSettings, "UserPassword", QString()));
    // Cleared after the setText above, whose textChanged signal has just set it.
    UserPasswordChanged = false;
}

void TfSettings::rbUseStandartClick() {
    rbUseStandart->setChecked(true);
    rbUseCustom->setChecked(false);
    gbPBSetings->setVisible(false);
}

void TfSettings::rbUseCustomClick() {
    rbUseCustom->setChecked(true);
    rbUseStandart->setChecked(false);
    gbPBSetings->setVisible(true);
}

void TfSettings::cbAuthenticationChange() {
    // Index 0 is Windows authentication; the login, the password and their labels are enabled only
    // for SQL Server authentication.
    const bool sqlServer = cbAuthentication->currentIndex() != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{edLogin, medtPassword, lUser, lPass})
        w->setEnabled(sqlServer);
}

void TfSettings::btnOKClick() {
    iniF->WriteString(kServer, "Address", edServer->text());
    iniF->WriteInteger(kServer, "Port", ebPort->value());
    // Standard is stored as 0 and custom as 1, which matches FormCreate's nonzero test.
    iniF->WriteInteger(kServer, "CustomConnection", rbUseStandart->isChecked() ? 0 : 1);
    iniF->WriteString(kServer, "ServerName", edServerName->text());
    iniF->WriteString(kServer, "DBName", edDBName->text());
    iniF->WriteString(kServer, "Authentication", cbAuthentication->currentText());
    iniF->WriteString(kServer, "Login", edLogin->text());
    iniF->WriteString(kServer, "Password", EncodeText(medtPassword->text(), kFormatMIME64));
    iniF->WriteString(kSettings, "UserName", edUser->text());
    // The box holds the stored digest until the user types. It is hashed and written only after an
    // edit; otherwise the stored value is left as it is and not hashed a second time.
    if (UserPasswordChanged)
        iniF->WriteString(kSettings, "UserPassword",
                          EncodeText(MD5Hex(medUserPassword->text()), kFormatMIME64));
}

// Any Exception from Open is swallowed and the answer comes from Connected(); other exception
// types reach the caller. Close runs whether or not the open succeeded.
bool TfSettings::TestServerConnection(int port, const QString& host) {
    dbx::SqlConnection dsTestCon;
    dsTestCon.setConnectTimeout(kTestConnectionTimeout);
    dsTestCon.setCommunicationTimeout(kTestConnectionTimeout);
    dsTestCon.setHostName(host);
    dsTestCon.setPort(port);
    try {
        dsTestCon.Open();
    } catch (const Exception&) {
        // A failed open is the test's answer, not an error.
    }
    const bool connected = dsTestCon.Connected();
    dsTestCon.Close();
    return connected;
}

void TfSettings::btnTestClick() {
    const QString host = edServer->text();
    bool isInteger = false;
    // Reads the spin box's text rather than value(). Text that does not parse raises an Exception
    // that Logged reports, and no test is run.
    const int port = ebPort->text().toInt(&isInteger);
    if (!isInteger)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(ebPort->text()));
    ShowMessageBox(this, BoxKind::Information, TestServerConnection(port, host) ? kConnected : kNotConnected);
}

void TfSettings::btnBDTestClick() {
    // s aliases the member, so each test edits the string left by the previous one, and
    // ConnectionString() sees the result.
    QString& s = opt_ConnectionString;
    SetConnStrValue("Data Source", edServerName->text(), s);
    SetConnStrValue("Initial Catalog", edDBName->text(), s);
    SetConnStrValue("Provider", "SQLOLEDB.1", s);
    // The branch follows the text of the item shown, which for Windows authentication is the first
    // item.
    if (cbAuthentication->currentText() == kWindowsAuthentication) {
        SetConnStrValue("User ID", kRemovePair, s);
        SetConnStrValue("Password", kRemovePair, s);
        SetConnStrValue("Integrated Security", "SSPI", s);
        SetConnStrValue("Persist Security Info", "False", s);
    } else {
        SetConnStrValue("User ID", edLogin->text(), s);
        SetConnStrValue("Password", medtPassword->text(), s);
        SetConnStrValue("Integrated Security", kRemovePair, s);
        SetConnStrValue("Persist Security Info", kRemovePair, s);
        SetConnStrValue("Persist Security Info", "True", s);
    }
    // The data module gets the dialog's host and port text before the test, since the database is
    // reached through the server.
    m_steps.SetConnectionAddress(edServer->text(), ebPort->text());
    QString errorMessage;
    // TestDbConnection fills errorMessage, and on failure it is shown under the failure text.
    if (m_steps.TestDbConnection(s, errorMessage))
        ShowMessageBox(this, BoxKind::Information, kConnected);
    else
        ShowMessageBox(this, BoxKind::Information, kNotConnected + QStringLiteral("\n\r") + errorMessage);
}

} // namespace brenvik::ui
