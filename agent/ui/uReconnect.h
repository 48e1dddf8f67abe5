#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QTimer>
#include <functional>

class QTextEdit;

namespace brenvik::ui {

// What one reconnect attempt does on the data module's side.
struct ReconnectSteps {
    // Reopens the connection at the stored server address; true when connected.
    std::function<bool()> SetUpRemoteCon;
    // Hands the server its own database connection string back; -1 means refused.
    std::function<int()> SetDBCustomConnection;
};

// The modal dialog "Свързване": one attempt when shown, a retry 5 seconds after each failed
// attempt, the progress in its status box, closed by a successful attempt, "Отказ" or Esc.
class TfReconnect : public QDialog {
    Q_OBJECT
public:
    // Result of a close asked by the user ("Отказ", Esc).
    static constexpr int kClosed = 8;
    static constexpr int kRetryInterval = 5000;

    explicit TfReconnect(ReconnectSteps steps, QWidget* parent = nullptr);

    enum class FontStyle { Normal, Bold };
    // sType 0 starts a new line, 1 continues the current one; any other type adds nothing.
    void AddToStatus(const QString& sText, int sType, const QColor& sColor, FontStyle sStyle);
    // A first status line and an immediate attempt; restarts a dialog that is already open.
    void StartOver();
    // One reconnect attempt.
    void TryReconnect();

    QTextEdit* statusBox() const { return mStatus; }
    const QTimer& reconnectTimer() const { return tmrReconnect; }

    // Ends the modal run; no retry is made after it.
    void done(int result) override;

public slots:
    void btnCancelClick();
    void tmrReconnectTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();

    ReconnectSteps m_steps;
    QTextEdit* mStatus = nullptr;
    QTimer tmrReconnect;
};

} // namespace brenvik::ui
