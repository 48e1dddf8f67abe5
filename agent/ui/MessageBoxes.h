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

using MessageBoxHook = std::function<void(BoxKind kind, const QString& text)>;
// Returns the previous hook; an empty hook restores the real boxes.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

} // namespace brenvik::ui
