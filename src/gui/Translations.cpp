/*
 * Tries one translator on up to two locales, the user's Chinese one and then that of China, and
 * either installs it in the application or deletes it.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations(QCoreApplication& app) {
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale user = QLocale::system();
    // A user on Traditional Chinese gets Qt in it; anyone else the window's Simplified Chinese.
    const QLocale locale =
        user.language() == QLocale::Chinese ? user : QLocale(QLocale::Chinese, QLocale::China);
    // installTranslator keeps the pointer and makes no copy, so the translator must live on; the
    // application as parent sees to that.
    auto* translator = new QTranslator(&app);
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir) ||
        translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), dir)) {
        QCoreApplication::installTranslator(translator);
        return true;
    }
    delete translator;
    return false;
}
