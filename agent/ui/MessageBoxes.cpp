/*
 * Shows one-button message boxes. When a hook is installed, each box goes to that single
 * process-wide hook and none is built. Otherwise a QMessageBox is placed, made modal and run.
 */
#include "agent/ui/MessageBoxes.h"

#include "agent/ui/WorkAreaPlacement.h"

#include <QMessageBox>
#include <utility>

namespace brenvik::ui {

namespace {
MessageBoxHook& hook() {
    static MessageBoxHook h;
    return h;
}
} // namespace

void ShowMessageBox(QWidget* parent, BoxKind kind, const QString& text,
                    const std::function<void(QDialog&)>& run) {
    if (hook()) {
        // With a hook, run is never called either.
        hook()(kind, text);
        return;
    }
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    kind == BoxKind::Error ? QStringLiteral("Грешка") : QStringLiteral("Brenvik"), text,
                    QMessageBox::Ok, parent);
    // A box with no parent is centred on the desktop.
    PlaceInWorkArea(&box, parent ? Placement::CentreOnOwner : Placement::CentreOnDesktop);
    MakeModalToOwner(box);
    if (run)
        run(box);
    else
        box.exec();
}

void MakeModalToOwner(QDialog& dialog) {
    dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook h) {
    // The new hook takes the slot and the old one is handed back.
    return std::exchange(hook(), std::move(h));
}

} // namespace brenvik::ui
