#pragma once
// What the benchmark drivers share: counting the complete pictures a run left, and the way
// aria2c is asked to fetch a list of addresses through the sample service.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

// Files of exactly `size` bytes below the folder.
inline int FilesOfSize(const QString& folder, qint64 size) {
    int n = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().size() == size) ++n;
    }
    return n;
}

// Writes the addresses into `listFile` and returns aria2c's arguments (without the program)
// for fetching them into `target` with `threads` at once through `proxy`.
inline QStringList Aria2cArguments(const QStringList& urls, const QString& listFile, const QString& target,
                                   int threads, const QString& proxy) {
    QFile list(listFile);
    if (list.open(QIODevice::WriteOnly)) list.write(urls.join(QLatin1Char('\n')).toUtf8() + '\n');
    QDir().mkpath(target);
    return {QStringLiteral("-i"),
            listFile,
            QStringLiteral("-d"),
            target,
            QStringLiteral("-j"),
            QString::number(threads),
            QStringLiteral("--all-proxy=") + proxy,
            QStringLiteral("--file-allocation=none"),
            QStringLiteral("--console-log-level=error"),
            QStringLiteral("--summary-interval=0"),
            QStringLiteral("--download-result=hide"),
            QStringLiteral("--allow-overwrite=true"),
            QStringLiteral("--auto-file-renaming=false"),
            QStringLiteral("-q")};
}
