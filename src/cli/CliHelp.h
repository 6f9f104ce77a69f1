#pragma once
// The words of --help and --version: the options in groups, under the program's own name (not
// the path it was started by), and the versions of the libraries it runs on, as curl -V lists
// its own.

#include <QCommandLineOption>
#include <QList>
#include <QString>

struct HelpGroup {
    QString title;
    QList<QCommandLineOption> options;
};

// "Usage: corvane-cli ...", the description, then each group under its title, every option
// with its names, its value and its description wrapped to the width of a terminal.
QString GroupedHelp(const QString& usage, const QString& description, const QList<HelpGroup>& groups);

// "corvane-cli 13.05.25.01" and a line with the versions of Qt, libcurl and zlib.
QString VersionText();
