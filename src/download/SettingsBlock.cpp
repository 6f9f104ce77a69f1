#include "download/SettingsBlock.h"

#include <algorithm>
#include <iterator>

QString NamingText(const char16_t (&field)[kNamingTextUnits]) {
    int length = 0;
    while (length < kNamingTextUnits && field[length] != 0)
        ++length;
    return QString::fromUtf16(field, length);
}

void SetNamingText(char16_t (&field)[kNamingTextUnits], const QString& text) {
    std::fill(std::begin(field), std::end(field), char16_t(0));
    qsizetype length = std::min<qsizetype>(text.size(), kNamingTextMax);
    // Never keep half of a surrogate pair: the name built from it would hold an
    // invalid character.
    if (length > 0 && length < text.size() && text.at(length - 1).isHighSurrogate()) --length;
    for (qsizetype i = 0; i < length; ++i)
        field[i] = text.at(i).unicode();
}
