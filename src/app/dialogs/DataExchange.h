#pragma once
// Data exchange helpers for the program's dialogs: reading a whole number
// from an edit field the way the framework validates it, with
// the framework's message (texts of session/Texts.h) through the dialog
// prompter, and the focus put back on the offending field.
#include <QLineEdit>
#include <climits>
#include <optional>

// The value of edit, lo ... hi; on failure shows the message and returns nullopt.
std::optional<long long> ExchangeInt(QLineEdit* edit, long long lo = INT_MIN, long long hi = INT_MAX);
// Shows a message of a dialog (OK button, exclamation icon).
void DialogMessage(const std::string& text);
