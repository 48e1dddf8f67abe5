#pragma once

#include "agent/ui/SettingsDialog.h"

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace brenvik::ui {

// What the database test does on the data module's side.
struct DatabaseTestSteps {
    // Writes the dialog's host and port text into the data module's connection (not reopened).
    std::function<void(const QString& host, const QString& portText)> SetConnectionAddress;
    // TestDbConnection through the data module's proxy (which opens the connection when needed).
    std::function<bool(const QString& connectionString, QString& errorMessage)> TestDbConnection;
};

// The modal dialog "Връзка със сървър": server host and port, the Kavrel login, and the database
// connection that the server is to use. Reads the ini file when it opens and writes it on "Ok";
// tests the server with a connection of its own and the database through the server.
class TfSettings : public SettingsDialog {
    Q_OBJECT
public:
    TfSettings(const QString& iniPath, DatabaseTestSteps steps, QWidget* parent = nullptr);
    ~TfSettings() override;

    // Opens a connection of its own at host and port once; true when it opened.
    bool TestServerConnection(int port, const QString& host);

    void btnOKClick();
    void btnTestClick();
    void btnBDTestClick();
    void rbUseStandartClick();
    void rbUseCustomClick();
    void cbAuthenticationChange();

    // The database connection string that the tests of this dialog have built so far.
    const QString& ConnectionString() const { return opt_ConnectionString; }

    QLineEdit* edtServerName = nullptr;
    QPushButton* btnTest = nullptr;
    QLineEdit* edServer = nullptr;
    QSpinBox* ebPort = nullptr;
    QLineEdit* edUser = nullptr;
    QLineEdit* medUserPassword = nullptr;
    QRadioButton* rbUseStandart = nullptr;
    QRadioButton* rbUseCustom = nullptr;
    QGroupBox* gbPBSetings = nullptr;
    QLineEdit* edServerName = nullptr;
    QPushButton* btnBDTest = nullptr;
    QLineEdit* edDBName = nullptr;
    QComboBox* cbAuthentication = nullptr;
    QLabel* lUser = nullptr;
    QLineEdit* edLogin = nullptr;
    QLabel* lPass = nullptr;
    QLineEdit* medtPassword = nullptr;

protected:
    QString opt_ConnectionString;

private:
    void BuildControls();
    void FormCreate();
    // Runs a handler that logs its own failures under TfSettings.<name>.
    void Logged(const char* name, const std::function<void()>& handler);

    DatabaseTestSteps m_steps;
    bool UserPasswordChanged = false;
};

} // namespace brenvik::ui
