#include "agent/ui/uMainFrom.h"

#include "agent/uDM.h"
#include "agent/ui/ExceptionGuard.h"
#include "agent/ui/GridColumnLayout.h"
#include "agent/ui/Icons.h"
#include "agent/ui/Look.h"
#include "agent/ui/QueueTableModel.h"
#include "agent/ui/RecordIndicator.h"
#include "agent/ui/WindowsDialogHost.h"
#include "agent/ui/WorkAreaPlacement.h"
#include "foundations/TELException.h"
#include "platform/ini/IniFile.h"
#include "platform/report/PrinterDevice.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace brenvik::ui {

namespace {

const QString kCaption = QStringLiteral("Печат от Каврел");
const QString kGridSection = QStringLiteral("dbgTail");
const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);
const QSize kClientSize(482, 234); // border single: the client area keeps this size
// A message of the status bar: why a print did not start or complete.
const QColor kMessageColour(160, 0, 0);

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

QLabel* statusLabel(const QString& text, const QString& hint, int left, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setToolTip(hint);
    label->move(left, 2);
    label->adjustSize();
    return label;
}

} // namespace

TfMainFrom::TfMainFrom(TDM& dm, WindowsDialogHost& host, const QString& iniPath, bool trayAvailable,
                       QWidget* parent)
    : QMainWindow(parent), DM(dm), m_host(host), m_ini(std::make_unique<IniFile>(iniPath)),
      m_trayAvailable(trayAvailable) {
    SetUpWindow(this, kCaption);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);
    buildGrid();
    column->addWidget(dbgTail, 1); // the only sheet "Опашка" of a page control without tabs
    buildStatusBar();
    column->addWidget(lblConnected->parentWidget());
    buildMenus();

    // The client area keeps its size, and the frame offers no maximise button.
    central->setFixedSize(kClientSize);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    tmrCheckConnection.setInterval(kCheckInterval);
    connect(&tmrCheckConnection, &QTimer::timeout, this,
            [this] { Guarded([this] { tmrCheckConnectionTimer(); }); });
    tmrCheckConnection.start();

    Guarded([this] { FormCreate(); });
}

TfMainFrom::~TfMainFrom() {
    // The tray's menu has no parent (see buildMenus).
    delete pmTryIcon;
}

void TfMainFrom::bind(QAction* action, void (TfMainFrom::*handler)()) {
    connect(action, &QAction::triggered, this,
            [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
}

void TfMainFrom::buildGrid() {
    dbgTail = new QTableView(this);
    m_model = new QueueTableModel(DM.cdsPrintingTail, this);
    dbgTail->setModel(m_model);
    dbgTail->setFrameShape(QFrame::NoFrame);
    dbgTail->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgTail->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dbgTail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgTail->setWordWrap(true);
    dbgTail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dbgTail->setContextMenuPolicy(Qt::CustomContextMenu);
    dbgTail->setVerticalHeader(new RecordIndicator(dbgTail));
    dbgTail->verticalHeader()->setDefaultSectionSize(dbgTail->fontMetrics().height() + 4);
    QHeaderView* titles = dbgTail->horizontalHeader();
    titles->setDefaultAlignment(Qt::AlignCenter);
    QFont bold = titles->font();
    bold.setBold(true);
    titles->setFont(bold);
    titles->setSectionsMovable(false);
    titles->setHighlightSections(false);
    connect(titles, &QHeaderView::sectionResized, this,
            [this](int column, int, int pixels) { Guarded([=, this] { columnResized(column, pixels); }); });
    titles->viewport()->installEventFilter(this);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        // As a data set stands on its first record once opened, the grid's current row is the first.
        if (m_model->rowCount() > 0 && !dbgTail->currentIndex().isValid())
            dbgTail->selectionModel()->setCurrentIndex(m_model->index(0, 0), QItemSelectionModel::NoUpdate);
    });
    connect(dbgTail, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmGrid->popup(dbgTail->viewport()->mapToGlobal(at)); });
}

void TfMainFrom::buildStatusBar() {
    auto* pStatusBar = new QWidget(this);
    pStatusBar->setFixedHeight(18);
    PaintAsPanel(pStatusBar);
    lblConnected = statusLabel(QStringLiteral("●"), QStringLiteral("Връзска със сървъра"), 4, pStatusBar);
    lblAutoPrint = statusLabel(QStringLiteral("●"), QStringLiteral("Автоматичен печат"), 15, pStatusBar);
    lblPrinter = statusLabel(QString(), QStringLiteral("Изпран принтер"), 32, pStatusBar);
    lblMessage = statusLabel(QString(), QString(), 32, pStatusBar);
    setTextColour(lblMessage, kMessageColour);
    setTextColour(lblConnected, kRed);
    setTextColour(lblAutoPrint, kRed);
}

void TfMainFrom::buildMenus() {
    acRefreshGrid = new QAction(QStringLiteral("Опресни"), this);
    acDeleteGrid = new QAction(QStringLiteral("Изтрий"), this);
    acPrintGrid = new QAction(QStringLiteral("Печат"), this);
    bind(acRefreshGrid, &TfMainFrom::acRefreshGridExecute);
    bind(acDeleteGrid, &TfMainFrom::acDeleteGridExecute);
    bind(acPrintGrid, &TfMainFrom::acPrintGridExecute);

    QMenu* mFile = menuBar()->addMenu(QStringLiteral("Файл"));
    QAction* miMainRefresh = mFile->addAction(MenuIcon(MenuImage::Refresh), acRefreshGrid->text());
    connect(miMainRefresh, &QAction::triggered, acRefreshGrid, &QAction::trigger);
    connect(acRefreshGrid, &QAction::enabledChanged, miMainRefresh, &QAction::setEnabled);
    mFile->addSeparator();
    bind(mFile->addAction(MenuIcon(MenuImage::Exit), QStringLiteral("Изход")), &TfMainFrom::miExitClick);

    QMenu* N1 = menuBar()->addMenu(QStringLiteral("Настройки"));
    QAction* miServer = N1->addAction(MenuIcon(MenuImage::Settings), QStringLiteral("Сървър"));
    bind(miServer, &TfMainFrom::miServerClick);
    QMenu* miPrint = N1->addMenu(MenuIcon(MenuImage::Print), QStringLiteral("Печат"));
    miPrintAutomatic = miPrint->addAction(MenuIcon(MenuImage::Automatic), QStringLiteral("Автоматичен"));
    miPrintAutomatic->setCheckable(true);
    bind(miPrintAutomatic, &TfMainFrom::miPrintAutomaticClick);
    QAction* miPrintSettings = miPrint->addAction(MenuIcon(MenuImage::Settings), QStringLiteral("Настройки"));
    bind(miPrintSettings, &TfMainFrom::miPrintSettingsClick);
    m_serverActions = {acRefreshGrid, acPrintGrid, acDeleteGrid};
    m_settingsActions = {miServer, miPrintSettings};
    connect(&DM, &TDM::stateChanged, this, &TfMainFrom::ShowState);
    connect(&DM, &TDM::printFailed, this, &TfMainFrom::ShowMessage);

    pmGrid = new QMenu(this);
    pmGrid->addAction(acRefreshGrid);
    pmGrid->addSeparator();
    pmGrid->addAction(acPrintGrid);
    pmGrid->addSeparator();
    pmGrid->addAction(acDeleteGrid);

    // Without a parent: the tray's menu is no part of the main window, so a dialog that holds the
    // main window (the reconnect dialog) leaves it working, and its "Изход" within reach.
    pmTryIcon = new QMenu;
    pmTryIcon->setFont(WindowFont());
    miTryShow = pmTryIcon->addAction(MenuIcon(MenuImage::Show), QStringLiteral("Покажи"));
    bind(miTryShow, &TfMainFrom::miTryShowClick);
    pmTryIcon->addSeparator();
    QAction* miTryExit = pmTryIcon->addAction(MenuIcon(MenuImage::Exit), QStringLiteral("Изход"));
    bind(miTryExit, &TfMainFrom::miExitClick);

    m_trayHint = kCaption;
    if (m_trayAvailable) {
        showTrayIcon();
    } else {
        m_trayWatch.setInterval(kTrayWatchInterval);
        connect(&m_trayWatch, &QTimer::timeout, this, &TfMainFrom::watchForTray);
        m_trayWatch.start();
    }
}

void TfMainFrom::showTrayIcon() {
    trycn1 = new QSystemTrayIcon(AppIcon(), this);
    trycn1->setToolTip(m_trayHint);
    trycn1->setContextMenu(pmTryIcon);
    connect(trycn1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            Guarded([this] { trycn1DblClick(); });
    });
    trycn1->show();
}

void TfMainFrom::watchForTray() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // From now on the window hides to the tray as configured; a window that shows stays shown
        // until the user hides it.
        m_trayWatch.stop();
        m_trayAvailable = true;
        showTrayIcon();
    } else if (--m_trayWatchesLeft <= 0) {
        m_trayWatch.stop();
    }
}

void TfMainFrom::FormCreate() {
    m_model->SetLayout(GridColumnLayout::Load(*m_ini, kGridSection));
    miPrintAutomatic->setChecked(DM.pblPrintAutomaticly);
    SetLabels();
    adjustSize();
    PlaceInWorkArea(this, Placement::BottomRight);
}

void TfMainFrom::ShowState() {
    setTextColour(lblConnected, DM.ServerServes() ? kLime : kRed);
    // While a call waits, or a connect, a dialog or a print runs, nothing that would start another
    // one is offered; between two attempts to reach the server the settings are.
    const bool busy = DM.Busy();
    for (QAction* action : m_serverActions)
        action->setEnabled(!busy);
    for (QAction* action : m_settingsActions)
        action->setEnabled(!busy || DM.BetweenAttempts());
}

void TfMainFrom::ShowMessage(const QString& text) {
    const int left = lblPrinter->geometry().right() + 8;
    const int width = kClientSize.width() - 4 - left;
    lblMessage->setToolTip(text);
    lblMessage->setText(lblMessage->fontMetrics().elidedText(text, Qt::ElideRight, width));
    lblMessage->setGeometry(left, lblPrinter->y(), width, lblPrinter->height());
}

QString TfMainFrom::statusMessage() const {
    return lblMessage->toolTip();
}

void TfMainFrom::SetLabels() {
    ShowState();
    setTextColour(lblAutoPrint, DM.pblPrintAutomaticly ? kLime : kRed);
    miPrintAutomatic->setChecked(DM.pblPrintAutomaticly);
    const QString device = PrinterDevice::Global().DeviceName();
    lblPrinter->setText(device.isEmpty() ? QStringLiteral("Няма принтер") : device);
    lblPrinter->adjustSize();
    setWindowTitle(QStringLiteral("Печат от Каврел [BG: %1] [Idx: %2]")
                       .arg(DM.pblBusinessGroup_Id, QString::number(DM.pblPrinterNo)));
    m_trayHint = windowTitle();
    if (trycn1)
        trycn1->setToolTip(m_trayHint);
}

int TfMainFrom::charWidth() const {
    // A character of a column's width is a digit's width, so numbers and dates fit their columns.
    return std::max(1, dbgTail->fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

void TfMainFrom::applyColumnWidths() {
    m_applyingLayout = true;
    const int charWidth = this->charWidth();
    for (int i = 0; i < m_model->columnCount(); ++i)
        dbgTail->horizontalHeader()->resizeSection(i, m_model->ColumnWidth(i) * charWidth + 4);
    m_applyingLayout = false;
}

void TfMainFrom::columnResized(int column, int pixels) {
    if (m_applyingLayout)
        return;
    m_model->SetColumnWidth(column, std::max(0, int(std::lround((pixels - 4) / double(charWidth())))));
    // A drag resizes at every pixel: the layout is saved once, when the drag ends.
    if (m_titlesPressed)
        m_widthDragged = true;
    else
        dbgTailColWidthChanged();
}

bool TfMainFrom::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dbgTail->horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_titlesPressed = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_titlesPressed = false;
            if (std::exchange(m_widthDragged, false)) {
                Guarded([this] { dbgTailColWidthChanged(); });
                applyColumnWidths(); // the width in whole characters, as it is stored
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfMainFrom::dbgTailColWidthChanged() {
    GridColumnLayout::Save(*m_ini, kGridSection, m_model->Columns());
}

void TfMainFrom::Minimize() {
    // Only hidden: a minimised state set on a hidden window is applied by the window manager when
    // the window shows again, which then hides it at once.
    hide();
}

void TfMainFrom::Restore() {
    // Hidden by the minimise button, the window still holds the minimised state: cleared while
    // hidden, it shows as a normal window.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfMainFrom::ApplicationEvents1Minimize() {
    if (m_trayAvailable)
        Minimize();
}

void TfMainFrom::trycn1DblClick() {
    if (isVisible())
        Minimize();
    else
        Restore();
}

void TfMainFrom::miTryShowClick() {
    trycn1DblClick();
}

void TfMainFrom::miExitClick() {
    m_exiting = true;
    close();
}

void TfMainFrom::closeEvent(QCloseEvent* event) {
    // With MinimizeOnX the close button minimises: to the tray, or without one to the task bar,
    // where the window stays within reach; "Изход" always closes it, and so does the end of the
    // program (the application asks its windows to close before it quits).
    if (!m_exiting && !m_host.Terminated() && DM.pblMinimizeOnX) {
        event->ignore();
        if (m_trayAvailable)
            ApplicationEvents1Minimize();
        else
            showMinimized();
        return;
    }
    event->accept();
    tmrCheckConnection.stop();
    emit closed();
}

void TfMainFrom::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // A window manager may offer fullscreen whatever the window's hints say (IceWM does): the
    // window of a fixed size turns it down and goes back to its size and place.
    if (isFullScreen())
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowFullScreen); });
    if (isMinimized() && isVisible())
        Guarded([this] { ApplicationEvents1Minimize(); });
}

void TfMainFrom::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    miTryShow->setText(QStringLiteral("Скрий"));
    miTryShow->setIcon(MenuIcon(MenuImage::Hide));
}

void TfMainFrom::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    miTryShow->setText(QStringLiteral("Покажи"));
    miTryShow->setIcon(MenuIcon(MenuImage::Show));
}

void TfMainFrom::acRefreshGridExecute() {
    if (DM.Busy())
        return;
    // Without a connection the refresh tries the server once: it reconnects (and the refresh gives
    // the queue a new provider), or it says why it cannot.
    if (!DM.dsConnection.Connected()) {
        ShowMessage(QString());
        try {
            DM.ServerMethods();
        } catch (const Exception& e) {
            const QString reason = QStringLiteral("Няма връзка със сървъра: ") + e.Message();
            TELException(reason, QStringLiteral("TDM.RefreshTail"));
            ShowMessage(reason);
            return;
        }
    }
    DM.RefreshTail();
}

QList<quint64> TfMainFrom::selectedBookmarks() {
    QList<quint64> bookmarks;
    for (const QModelIndex& row : dbgTail->selectionModel()->selectedRows()) {
        DM.cdsPrintingTail.setRecNo(row.row() + 1);
        bookmarks << DM.cdsPrintingTail.GetBookmark();
    }
    return bookmarks;
}

void TfMainFrom::acPrintGridExecute() {
    ShowMessage(QString());
    if (DM.Busy()) {
        DM.PrintFailed(QStringLiteral("Агентът чака сървъра: печатайте след малко"));
        return;
    }
    const QList<quint64> bookmarks = selectedBookmarks();
    if (bookmarks.isEmpty())
        DM.PrintFailed(QStringLiteral("Няма избран ред за печат"));
    for (const quint64 bookmark : bookmarks) {
        if (m_host.Terminated())
            break;
        DM.cdsPrintingTail.GotoBookmark(bookmark);
        DM.PrintSpecificRecord(DM.cdsPrintingTail);
    }
    dbgTail->clearSelection();
}

void TfMainFrom::acDeleteGridExecute() {
    if (DM.Busy())
        return;
    ShowMessage(QString());
    const QList<quint64> bookmarks = selectedBookmarks();
    for (const quint64 bookmark : bookmarks) {
        DM.cdsPrintingTail.GotoBookmark(bookmark);
        DM.cdsPrintingTail.Delete();
    }
    const QStringList reasons =
        DM.ApplyDeletions(DM.cdsPrintingTail, QStringLiteral("TdmKavrel.ExceptionHandler"));
    dbgTail->clearSelection();
    if (reasons.isEmpty())
        return;
    // The rows the server did not delete are back in the grid; the user is told, since polling
    // would print them.
    const auto kept = std::count_if(bookmarks.begin(), bookmarks.end(), [this](quint64 bookmark) {
        return DM.cdsPrintingTail.BookmarkValid(bookmark);
    });
    QStringList distinct = reasons;
    distinct.removeDuplicates();
    const QString why = distinct.join(QStringLiteral("; "));
    ShowMessage(kept > 1 ? QStringLiteral("%1 реда не са изтрити: %2").arg(kept).arg(why)
                         : QStringLiteral("Редът не е изтрит: %1").arg(why));
}

void TfMainFrom::miServerClick() {
    if (DM.Busy() && !DM.BetweenAttempts())
        return;
    setTextColour(lblConnected, kRed);
    DM.pblLogedSuccess = false;
    {
        TDM::BusyScope busy(DM);
        m_host.ShowServerSettings();
    }
    DM.pblOpenedSettings = true;
    DM.DoConnect(false);
    SetLabels();
}

void TfMainFrom::miPrintAutomaticClick() {
    // The action has already inverted its tick.
    const bool on = miPrintAutomatic->isChecked();
    DM.pblPrintAutomaticly = on;
    DM.tmrGetRecords.SetEnabled(on);
    dbgTail->setEnabled(!on);
    SetLabels();
}

void TfMainFrom::miPrintSettingsClick() {
    if (DM.Busy() && !DM.BetweenAttempts())
        return;
    DM.DoPrinterSetup();
    SetLabels();
}

void TfMainFrom::tmrCheckConnectionTimer() {
    // A check that comes while another call waits for the server waits for the next round.
    if (DM.dsConnection.CallWaiting())
        return;
    tmrCheckConnection.stop();
    struct SwitchOnAgain {
        QTimer& timer;
        ~SwitchOnAgain() { timer.start(); }
    } switchOn{tmrCheckConnection};
    try {
        if (DM.ServerMethods().CheckConnection()) {
            iDiscCount = 0;
            tmrCheckConnection.setInterval(kCheckInterval);
        } else if (iDiscCount != 3) {
            ++iDiscCount;
            tmrCheckConnection.setInterval(kRecheckInterval);
            TELException(QStringLiteral("Connection Timeount"), QString::number(iDiscCount));
        } else {
            iDiscCount = 0;
            tmrCheckConnection.setInterval(kCheckInterval);
            throw Exception(QString());
        }
    } catch (const std::exception&) {
        // A check given up because the program is ending is no lost connection.
        if (m_host.Terminated())
            return;
        DM.dsConnection.Close();
        DM.TryReconnect();
    }
}

} // namespace brenvik::ui
