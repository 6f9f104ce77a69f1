#include "cli/CliWords.h"

#include "app/CorvaneDlg.h"
#include "cli/Console.h"
#include "listing/AlbumList.h"

#include <QCoreApplication>
#include <QTranslator>

QString LocaleOfMessages() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) return value;
    }
    return QString();
}

QString InstallCliLanguage() {
    // English has a translation file too: it holds the plural forms ("1 album", "7 albums").
    const QString language =
        LocaleOfMessages().startsWith(QLatin1String("zh")) ? QStringLiteral("zh_CN") : QStringLiteral("en");
    static QTranslator translator;
    if (!translator.load(QStringLiteral(":/i18n/corvane-cli_%1.qm").arg(language))) return QStringLiteral("en");
    QCoreApplication::installTranslator(&translator);
    return language == QLatin1String("en") ? language : QStringLiteral("zh");
}

QString OutcomeWords(const QString& outcomeName) {
    // The names as AlbumOutcomeName gives them, marked for lupdate.
    static const char* const kNames[] = {
        QT_TRANSLATE_NOOP("corvane-cli", "downloaded"),
        QT_TRANSLATE_NOOP("corvane-cli", "partly downloaded"),
        QT_TRANSLATE_NOOP("corvane-cli", "empty"),
        QT_TRANSLATE_NOOP("corvane-cli", "skipped"),
        QT_TRANSLATE_NOOP("corvane-cli", "photo list failed"),
        QT_TRANSLATE_NOOP("corvane-cli", "stopped"),
        QT_TRANSLATE_NOOP("corvane-cli", "download list written"),
    };
    for (const char* name : kNames)
        if (outcomeName == QLatin1String(name)) return QCoreApplication::translate("corvane-cli", name);
    return outcomeName;
}

RunNarrator::RunNarrator(CCorvaneDlg& dlg, Console& console) : dlg_(dlg), console_(console) {
    dlg_.AddObserver(this);
}

RunNarrator::~RunNarrator() {
    dlg_.RemoveObserver(this);
}

void RunNarrator::ListingEnded(const ListingResult& result) {
    if (!result.refusal.isEmpty()) return;
    console_.Note(QCoreApplication::translate("corvane-cli", "Listed %n album(s).", nullptr, result.albums));
}

void RunNarrator::AlbumStarted(int albumIndex, int number, int total) {
    const ST_PERLISTRECORD* album = dlg_.albums.GetAlbum(albumIndex);
    const QString name = album ? Console::Printable(album->strName, false) : QString();
    console_.Note(QCoreApplication::translate("corvane-cli", "Album %1 of %2: %3").arg(number).arg(total).arg(name));
}
