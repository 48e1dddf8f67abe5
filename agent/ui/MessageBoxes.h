#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace brenvik::ui {

enum class BoxKind { Error, Information };

// A modal box with one OK button, run by run (its exec when empty). Tests install a hook that
// answers it instead (the hook sees every box the program would show and nothing is put on screen).
void ShowMessageBox(QWidget* parent, BoxKind kind, const QString& text,
                    const std::function<void(QDialog&)>& run = {});

// Makes the dialog modal to its owner's windows alone when it has an owner (else to the whole
// program): the tray icon and its menu belong to no window, so "Покажи" and "Изход" stay within
// reach while it is open.
void MakeModalToOwner(QDialog& dialog);

using MessageBoxHook = std::function<void(BoxKind kind, const QString& text)>;
// Returns the previous hook; an empty hook restores the real boxes.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

} // namespace brenvik::ui
