/*
 * Runs the reconnect dialog: a fixed-geometry form with a read-only status log, one attempt queued
 * when the dialog is shown, and a single-shot timer armed after a failed attempt. Each attempt
 * lives inside an AttemptEnd, which holds the wait cursor for its length and, on every exit, by
 * return or throw, brings the dialog forward, restores the cursor and accepts the dialog if the
 * attempt was marked successful. The overridden done stops the timer, so success, "Отказ" and Esc
 * all end the retries.
 */
#include "agent/ui/uReconnect.h"

#include "agent/ui/ExceptionGuard.h"
#include "agent/ui/Icons.h"
#include "agent/ui/Look.h"
#include "agent/ui/WorkAreaPlacement.h"
#include "platform/core/Exception.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTime>

namespace brenvik::ui {

namespace {

// A 2-pixel sunken horizontal rule at an absolute position, matching the form's fixed coordinates.
QFrame* bottomLine(QWidget* parent, int x, int y, int width) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(x, y, width, 2);
    return line;
}

// The system's long time format without the time-zone name that some locales add to it.
QString LongTimeFormat() {
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Removing every 't' drops the zone field: "HH:mm:ss t" becomes "HH:mm:ss " and, trimmed,
    // "HH:mm:ss".
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

// Restores the cursor and brings the dialog forward however an attempt ends.
class AttemptEnd {
public:
    // The wait cursor set here is undone by the destructor, so each attempt pushes and pops
    // exactly one override cursor.
    explicit AttemptEnd(QDialog* dialog) : m_dialog(dialog) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Runs on return and on a throw alike; done is called only when succeeded was set, so a throw
    // from SetDBCustomConnection leaves the dialog open and starts no retry.
    ~AttemptEnd() {
        m_dialog->raise();
        m_dialog->activateWindow();
        QApplication::restoreOverrideCursor();
        if (succeeded)
            m_dialog->done(QDialog::Accepted);
    }
    bool succeeded = false;

private:
    QDialog* m_dialog;
};

} // namespace

TfReconnect::TfReconnect(ReconnectSteps steps, QWidget* parent) : QDialog(parent), m_steps(std::move(steps)) {
    SetUpWindow(this, QStringLiteral("Свързване"));
    setFixedSize(455, 273);

    auto* pBaseDialog = new QWidget(this);
    pBaseDialog->setGeometry(0, 0, 455, 273);
    PaintAsPanel(pBaseDialog);

    // The page control holds one sheet whose tab is hidden: a plain area is all it shows.
    auto* tsBaseSheet = new QWidget(pBaseDialog);
    tsBaseSheet->setGeometry(0, 0, 449, 241);

    bottomLine(tsBaseSheet, 176, 8, 252);
    auto* Image1 = new QLabel(tsBaseSheet);
    Image1->setGeometry(15, 30, 32, 32);
    Image1->setPixmap(ReconnectPicture(32));
    bottomLine(tsBaseSheet, 10, 210, 418);

    auto* Label1 = new QLabel(QStringLiteral("Възстановяване на връзката"), tsBaseSheet);
    Label1->move(10, 10);
    QPalette highlight = Label1->palette();
    highlight.setColor(QPalette::WindowText, highlight.color(QPalette::Highlight));
    Label1->setPalette(highlight);
    Label1->adjustSize();

    mStatus = new QTextEdit(tsBaseSheet);
    mStatus->setGeometry(64, 29, 364, 183);
    mStatus->setReadOnly(true);
    mStatus->setEnabled(false); // the user never moves the caret: insertions go to the end
    mStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mStatus->setAcceptRichText(false);

    auto* btnCancel = new QPushButton(QStringLiteral("Отказ"), pBaseDialog);
    btnCancel->setGeometry(198, 247, 92, 22);
    connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });

    // "Ok" and "Помощ" are there but never shown.
    auto* btnOk = new QPushButton(QStringLiteral("&Ok"), pBaseDialog);
    btnOk->setDefault(true);
    btnOk->hide();
    auto* btnHelp = new QPushButton(QStringLiteral("Помощ"), pBaseDialog);
    btnHelp->hide();

    // Single-shot: only a failed attempt arms the next retry; the timer never repeats on its own.
    tmrReconnect.setInterval(kRetryInterval);
    tmrReconnect.setSingleShot(true);
    connect(&tmrReconnect, &QTimer::timeout, this, [this] { Guarded([this] { tmrReconnectTimer(); }); });

    PlaceInWorkArea(this, Placement::CentreOnOwner);
}

void TfReconnect::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The first attempt runs once the modal run has begun, so that a success can end it.
    QMetaObject::invokeMethod(
        this, [this] { Guarded([this] { FormShow(); }); }, Qt::QueuedConnection);
}

// Each show clears the previous log, so a reopened dialog starts from an empty box.
void TfReconnect::FormShow() {
    mStatus->clear();
    StartOver();
}

void TfReconnect::StartOver() {
    AddToStatus(QStringLiteral("Опит за възстановяване на връзката."), 0, Qt::black, FontStyle::Normal);
    TryReconnect();
}

void TfReconnect::TryReconnect() {
    AttemptEnd end(this);
    // The text always says 5 seconds, which matches kRetryInterval of 5000 ms; changing one needs
    // the other changed too.
    const QString time = QLocale::system().toString(QTime::currentTime(), LongTimeFormat());
    AddToStatus(QStringLiteral("[") + time + QStringLiteral("] ") +
                    QStringLiteral("Опит за възстановяване на връзката след 5 сек."),
                0, Qt::black, FontStyle::Normal);
    // SetDBCustomConnection runs only once the connection reopened; its -1 throws, so a connected
    // but refusing server never counts as success.
    if (m_steps.SetUpRemoteCon()) {
        if (m_steps.SetDBCustomConnection() == -1)
            throw Exception(QStringLiteral("Не е установена връзка със сървъра!"));
        end.succeeded = true;
    } else {
        // Type 1 appends to the attempt's line with no separator, so the line ends "...след 5
        // сек.НЕУСПЕШНО" in bold red.
        AddToStatus(QStringLiteral("НЕУСПЕШНО"), 1, QColor(255, 0, 0), FontStyle::Bold);
        // An armed retry keeps its schedule (a restart's failed attempt does not put it off).
        if (!tmrReconnect.isActive())
            tmrReconnect.start();
    }
}

void TfReconnect::tmrReconnectTimer() {
    tmrReconnect.stop();
    TryReconnect();
}

void TfReconnect::btnCancelClick() {
    // kClosed (8) tells the caller that the user gave up, apart from Accepted.
    done(kClosed);
}

void TfReconnect::done(int result) {
    // Stopping before the base done ensures no retry fires after the modal run ends, whichever way
    // it ends.
    tmrReconnect.stop();
    QDialog::done(result);
}

void TfReconnect::keyPressEvent(QKeyEvent* event) {
    // Esc goes through done with kClosed instead of QDialog's reject, so the caller sees the same
    // result as for "Отказ".
    if (event->key() == Qt::Key_Escape) {
        done(kClosed);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfReconnect::AddToStatus(const QString& sText, int sType, const QColor& sColor, FontStyle sStyle) {
    raise();
    QTextCursor cursor(mStatus->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setFontWeight(sStyle == FontStyle::Bold ? QFont::Bold : QFont::Normal);
    format.setForeground(sColor);
    // No block is inserted into an empty document, so the first line does not start with a blank
    // line.
    if (sType == 0) {
        if (!mStatus->document()->isEmpty())
            cursor.insertBlock(QTextBlockFormat(), format);
        cursor.insertText(sText, format);
    } else if (sType == 1) {
        cursor.insertText(sText, format);
    }
    // Scrolls to the bottom so the newest line stays in view.
    mStatus->verticalScrollBar()->setValue(mStatus->verticalScrollBar()->maximum());
    mStatus->repaint();
    // Lets the line paint while an attempt blocks; it also runs any pending events, such as a
    // click on "Отказ", inside this call.
    QCoreApplication::processEvents();
}

} // namespace brenvik::ui
