#pragma once

#include <QMainWindow>
#include <QTimer>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTableView;

namespace brenvik {
class IniFile;
class TDM;
} // namespace brenvik

namespace brenvik::ui {

class QueueTableModel;
class WindowsDialogHost;

// The agent's window "Печат от Каврел": the print queue in a grid with refresh, print and delete,
// the settings menus, the status dots and printer, the tray icon, and the periodic connection
// check that opens the reconnect dialog when the server stops answering.
class TfMainFrom : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kCheckInterval = 120000;
    static constexpr int kRecheckInterval = 2000;
    // Started with the login, the program may come before the desktop's panel: without a
    // notification area it looks for one this often, for this long.
    static constexpr int kTrayWatchInterval = 1000;
    static constexpr int kTrayWatchPeriod = 5 * 60 * 1000;

    // trayAvailable: the desktop has a notification area; without one the window never hides
    // itself, since nothing could bring it back, until a notification area appears.
    TfMainFrom(TDM& dm, WindowsDialogHost& host, const QString& iniPath, bool trayAvailable,
               QWidget* parent = nullptr);
    ~TfMainFrom() override;

    void SetLabels();
    // The connection mark and which menu items can run now, from the data module's state.
    void ShowState();
    // A message in the status bar (why a print or a refresh asked for did not happen); empty clears it.
    void ShowMessage(const QString& text);
    void Minimize();
    void Restore();

    // Handlers, named as the menus and timers call them.
    void acRefreshGridExecute();
    void acPrintGridExecute();
    void acDeleteGridExecute();
    void miExitClick();
    void miTryShowClick();
    void trycn1DblClick();
    void ApplicationEvents1Minimize();
    void miServerClick();
    void miPrintAutomaticClick();
    void miPrintSettingsClick();
    void tmrCheckConnectionTimer();
    void dbgTailColWidthChanged();

    // What tests look at.
    QTableView* grid() const { return dbgTail; }
    QueueTableModel* queueModel() const { return m_model; }
    QTimer& checkTimer() { return tmrCheckConnection; }
    int DiscCount() const { return iDiscCount; }
    QLabel* connectedDot() const { return lblConnected; }
    QLabel* autoPrintDot() const { return lblAutoPrint; }
    QLabel* printerLabel() const { return lblPrinter; }
    // The status bar's message, whole (the bar may show it cut).
    QString statusMessage() const;
    QMenu* trayMenu() const { return pmTryIcon; }
    QMenu* gridMenu() const { return pmGrid; }
    QAction* automaticItem() const { return miPrintAutomatic; }
    QAction* trayShowItem() const { return miTryShow; }
    QString trayHint() const { return m_trayHint; }
    QSystemTrayIcon* trayIcon() const { return trycn1; }

signals:
    // The window closed for good: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void buildMenus();
    void buildStatusBar();
    void buildGrid();
    void applyColumnWidths();
    // The user (or the grid) changed a column's width.
    void columnResized(int column, int pixels);
    // Pixels of one character of a column's width.
    int charWidth() const;
    // Bookmarks of the selected rows, in the order of the selection.
    QList<quint64> selectedBookmarks();
    // Connects a menu action to a handler whose exceptions reach the application's handler.
    void bind(QAction* action, void (TfMainFrom::*handler)());
    void showTrayIcon();
    // A look for the notification area that the desktop did not have at start.
    void watchForTray();

    TDM& DM;
    WindowsDialogHost& m_host;
    std::unique_ptr<IniFile> m_ini;
    bool m_trayAvailable;
    bool m_exiting = false;
    bool m_applyingLayout = false;
    // A mouse button is down on the column titles, and a drag there has changed a width.
    bool m_titlesPressed = false;
    bool m_widthDragged = false;
    int iDiscCount = 0;
    QString m_trayHint;

    QTableView* dbgTail = nullptr;
    QueueTableModel* m_model = nullptr;
    QLabel* lblConnected = nullptr;
    QLabel* lblAutoPrint = nullptr;
    QLabel* lblPrinter = nullptr;
    QLabel* lblMessage = nullptr;
    QAction* acRefreshGrid = nullptr;
    QAction* acDeleteGrid = nullptr;
    QAction* acPrintGrid = nullptr;
    QAction* miPrintAutomatic = nullptr;
    QAction* miTryShow = nullptr;
    // Items that call the server; the settings items, which may also run between two attempts.
    QList<QAction*> m_serverActions;
    QList<QAction*> m_settingsActions;
    QMenu* pmGrid = nullptr;
    QMenu* pmTryIcon = nullptr;
    QSystemTrayIcon* trycn1 = nullptr;
    QTimer tmrCheckConnection;
    QTimer m_trayWatch;
    int m_trayWatchesLeft = kTrayWatchPeriod / kTrayWatchInterval;
};

} // namespace brenvik::ui
