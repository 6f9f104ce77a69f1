#pragma once
// The values of the command line's options: site names, album serials, address files, limits,
// flag names; each check says what was wrong with the value and what to give instead.

#include "cli/CliOptions.h"

#include <QString>
#include <optional>

// A text in double quotes, as the messages quote what the user gave.
QString Quoted(const QString& text);

// A whole number within 0..highest for an option; false with the message otherwise.
bool CheckLimit(const QString& option, const QString& value, int highest, const QString& meaning, int& out,
                QString& error);
// A run's own thread count or timeout: the range the download settings dialog accepts.
bool CheckRunParameter(const QString& option, const QString& value, int lowest, int highest,
                       const QString& meaning, std::optional<int>& out, QString& error);
