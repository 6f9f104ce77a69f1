#pragma once
// The two markers that cut a text answer: skip-to and stop-at.

#include <QByteArray>

// Drops the body through the end of each skip-to marker that has arrived, then cuts at the
// stop-at marker. `from` is where a new occurrence may start (earlier bytes were searched before).
// Returns true when the stop-at marker was found.
bool ApplyMarkers(QByteArray& body, const QByteArray& skipTo, const QByteArray& stopAt, qsizetype from);
