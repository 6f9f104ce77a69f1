#pragma once
// The values of the command line's options: site names, album serials, address files, limits,
// flag names; each check says what was wrong with the value and what to give instead.

#include "cli/CliOptions.h"

#include <QString>
#include <optional>

// A text in double quotes, as the messages quote what the user gave.
QString Quoted(const QString& text);

// A whole number within lowest..highest for an option (a host limit, a run's thread count or
// timeout); false with the message otherwise, and out left as it was.
bool CheckWholeNumber(const QString& option, const QString& value, int lowest, int highest,
                      const QString& meaning, std::optional<int>& out, QString& error);
