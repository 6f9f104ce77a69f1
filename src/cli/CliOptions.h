#pragma once
// What the command line asks for, read with QCommandLineParser and checked before
// anything touches the network or the settings file.

#include "cli/Console.h"
#include "web/BrowserCookies.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>

enum class CliCommand { List, Download, Settings };
enum class CliAnswer { Ask, Yes, No };
// How much the run says on standard error: errors and questions only, the command line's own
// lines, or also the window's status lines. The console's own levels, so that the request
// hands its choice over as it is.
using CliTalk = Console::Level;

// One piece of an album selection: serials first..last, 1-based, inclusive.
struct AlbumRange {
    int first = 0;
    int last = 0;
};

struct CliSettingChanges {
    // Texts for the edits of dialog 131, by its edit id; only the given ones change.
    QList<std::pair<int, QString>> downloadEdits;
    // Texts for the edits of dialog 130, by its edit id.
    QList<std::pair<int, QString>> namingEdits;
    std::optional<uint8_t> fileMode;
    std::optional<uint8_t> folderMode;
    // Flag bit and whether it is to be set.
    QList<std::pair<uint16_t, bool>> flags;

    bool IsEmpty() const {
        return downloadEdits.isEmpty() && namingEdits.isEmpty() && !fileMode && !folderMode &&
               flags.isEmpty();
    }
};

struct CliRequest {
    CliCommand command = CliCommand::List;
    QString address;       // the owner in hand (the first of addresses after parsing)
    QStringList addresses; // every owner of the run, in order: the arguments, then --input-file
    int site = -1;         // -1: as the window's detection picks it
    bool saveGiven = false;
    QString saveDir;
    QList<AlbumRange> albums; // empty: every album
    QString configDir;
    QString proxy;
    QString caFile; // --cacert: trusted beside the system's store for this run
    QString cookiesFile;
    std::optional<BrowserSource> cookiesFromBrowser; // the services' cookies of a browser profile
    CliAnswer answer = CliAnswer::Ask;
    CliTalk talk = CliTalk::Normal;
    bool demo = false;
    bool json = false;
    bool redownload = false; // fetch pictures the album folders already hold
    // Host limits: for list and download this run only, for settings kept in corvane.ini.
    std::optional<int> maxPerHost;
    std::optional<int> pauseMs;
    // The cap on the bytes per second of the whole run (0: none); kept like the host limits.
    std::optional<int64_t> limitRate;
    bool writeMetadata = false; // download: album.json in every album folder
    // list and download: the download parameters of this run, in place of the site's settings.
    std::optional<int> threads;
    std::optional<int> timeoutSeconds;
    // download: a dry run that reads the photo lists and prints each picture's file (simulate)
    // or address (getUrls) instead of downloading it.
    bool simulate = false;
    bool getUrls = false;
    CliSettingChanges settings;
};

enum class CliParseOutcome {
    Run,        // the request is complete
    ShownHelp,  // help or version printed: exit 0
    UsageError, // message set: exit 2
};

// Parses the arguments (argv[0] first) into the request. On UsageError, error says what
// was wrong and what to do; on ShownHelp, text holds what to print on standard output.
CliParseOutcome ParseCliArguments(const QStringList& arguments, CliRequest& request, QString& error,
                                  QString& text);

// The owners of an input file ("-": standard input): one address per line; blank lines and
// lines starting with '#' are skipped. False with a message when the file cannot be read.
bool ReadAddressFile(const QString& path, QStringList& addresses, QString& error);

// "qzone".."babytree" or "0".."13" -> the site index; -1 when unknown.
int ParseSiteName(const QString& text);
// The name --site takes for an index ("netease"); empty when out of range.
QString SiteOptionName(int site);
// "1,3-5" -> ranges; false with a message when the text is not such a list.
bool ParseAlbumList(const QString& text, QList<AlbumRange>& ranges, QString& error);
// Option names of the flags word, in bit order.
struct FlagName {
    const char* name;
    uint16_t bit;
};
const QList<FlagName>& FlagNames();
