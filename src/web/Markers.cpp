#include "web/Markers.h"

bool ApplyMarkers(QByteArray& body, const QByteArray& skipTo, const QByteArray& stopAt, qsizetype from) {
    bool erased = false;
    if (!skipTo.isEmpty()) {
        for (qsizetype at = body.indexOf(skipTo, from); at >= 0; at = body.indexOf(skipTo)) {
            body.remove(0, at + skipTo.size());
            erased = true;
        }
    }
    if (!stopAt.isEmpty()) {
        const qsizetype at = body.indexOf(stopAt, erased ? 0 : from);
        if (at >= 0) {
            body.truncate(at);
            return true;
        }
    }
    return false;
}
