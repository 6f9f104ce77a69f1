#pragma once
// Splits one fuzz input into the pieces a harness needs: pieces are separated by the byte
// sequence "\n--8<--\n", so that a seed made from real pages stays readable.

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

inline QList<QByteArray> FuzzPieces(const uint8_t* data, size_t size, int count) {
    static const QByteArray separator("\n--8<--\n");
    const QByteArray all = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> pieces;
    qsizetype from = 0;
    while (pieces.size() < count - 1) {
        const qsizetype at = all.indexOf(separator, from);
        if (at < 0) break;
        pieces.append(QByteArray(all.constData() + from, at - from));
        from = at + separator.size();
    }
    pieces.append(QByteArray(all.constData() + from, all.size() - from));
    while (pieces.size() < count)
        pieces.append(QByteArray());
    return pieces;
}
