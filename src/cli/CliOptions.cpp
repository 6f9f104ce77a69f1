#include "cli/CliOptions.h"

#include "app/ExtraSettings.h"
#include "app/Settings.h"
#include "cli/CliHelp.h"
#include "cli/CliValues.h"
#include "listing/SiteTable.h"
#include "samplesites/Demo.h"
#include "sites/SiteDescriptor.h"
#include "web/RateLimit.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

namespace {

// The settings options that feed an edit of dialog 131 or 130.
struct EditOption {
    // The name without its dashes; it serves to register the option and again in the messages
    // about its value.
    const char* name;
    int editId;
    bool download; // dialog 131 (a number) or 130 (a text)
    const char* valueName;
    const char* help;
};
const EditOption kEditOptions[] = {
    {"threads", CDlgDownSet::EDIT_THREADS, true, "N",
     "simultaneous downloads, 1..15; for this run, or kept for the site with the settings command."},
    {"timeout", CDlgDownSet::EDIT_TIMEOUT, true, "S",
     "request timeout in seconds, 10 or more; for this run, or kept for the site with the settings "
     "command."},
    {"min-kb", CDlgDownSet::EDIT_MIN_KB, true, "N", "settings: smallest picture kept, in KB (0: no limit)."},
    {"max-kb", CDlgDownSet::EDIT_MAX_KB, true, "N", "settings: largest picture kept, in KB (0: no limit)."},
    {"file-prefix", CDlgSaveSet::EDIT_FILE_PREFIX, false, "T", "settings: text before each file name."},
    {"file-suffix", CDlgSaveSet::EDIT_FILE_SUFFIX, false, "T", "settings: text after each file name."},
    {"replace-from", CDlgSaveSet::EDIT_REPLACE_FROM, false, "T",
     "settings: texts to replace in file names, separated by |."},
    {"replace-to", CDlgSaveSet::EDIT_REPLACE_TO, false, "T", "settings: their replacements, separated by |."},
    {"folder-prefix", CDlgSaveSet::EDIT_FOLDER_PREFIX, false, "T",
     "settings: text before each album folder."},
    {"folder-suffix", CDlgSaveSet::EDIT_FOLDER_SUFFIX, false, "T", "settings: text after each album folder."},
};

// The position of a word is the value stored in the request: serial gives 1. Moving a word changes
// what it sets, and the counts 3 and 2 passed to IndexOf must follow the length of these arrays.
const char* const kFileModes[] = {"description", "serial", "address"};
const char* const kFolderModes[] = {"album", "none"};

// The numbers of dialog 131 are kept as 16 bits; a value that does not fit would be
// stored as some other number without a word, so it is refused here.
bool CheckNumber(const QString& option, const QString& value, QString& error) {
    bool ok = false;
    // Base 10 is fixed so that 010 means ten, not an octal eight. Parsing in 64 bits lets 70000
    // get as far as the range test; text too large even for that fails here and gets the first
    // message.
    const qlonglong n = value.trimmed().toLongLong(&ok, 10);
    if (!ok) {
        error = QStringLiteral("--%1 needs a whole number, not %2.").arg(option, Quoted(value));
        return false;
    }
    // The bounds join the signed and the unsigned 16-bit ranges, so every value let through has a
    // 16-bit pattern: 65535 fits, 65536 would wrap to 0.
    if (n < -32768 || n > 65535) {
        error = QStringLiteral("--%1 %2 is out of range: give a number from 0 to 65535.")
                    .arg(option, value.trimmed());
        return false;
    }
    return true;
}

// Compares without regard to case and returns the position in the array, or -1 when no name
// matches; count must not exceed the array's length.
int IndexOf(const char* const* names, int count, const QString& value) {
    for (int i = 0; i < count; ++i)
        if (value.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// The --site names of every service, as their descriptors give them.
QString SiteNames() {
    // Read from the descriptors at each call, so the help and the unknown-site message list the
    // same names.
    QStringList list;
    for (const SiteDescriptor& site : AllSites())
        list << QLatin1String(site.name);
    return list.join(QLatin1String(", "));
}

QString Description() {
    return QStringLiteral(
               "Downloads photo albums without a window: the same rules, texts and files as corvane.\n"
               "\n"
               "Commands:\n"
               "  list ADDRESS...     print the albums of a user or page (serial, name, count, remark);\n"
               "                      with several owners, each owner's albums follow a line \"# ADDRESS\"\n"
               "  download ADDRESS... list the albums and download them (all, or those of --albums),\n"
               "                      owner after owner with the same options; one summary and exit\n"
               "                      status for the whole run\n"
               "  settings            print the settings of a site (--site), or change them with the\n"
               "                      settings options below; changes are kept for every later run\n"
               "                      (soft.dat and corvane.ini in the configuration folder)\n"
               "\n"
               "ADDRESS is a user number, a user name or a page address; --input-file adds the owners\n"
               "of a file. A web address that no service recognises is refused; a user name or number\n"
               "goes to the site of --site (NetEase when not given). With --demo, ADDRESS may be left\n"
               "out: the bundled demo owner of the site is listed, for NetEase\n"
               "%1.\n"
               "\n"
               "Files: the configuration (soft.dat, corvane.ini, cookies.txt) lives in\n"
               "$XDG_CONFIG_HOME/corvane (~/.config/corvane), or in --config-dir or $CORVANE_CONFIG_DIR;\n"
               "pictures go under the working directory unless --save names another folder.\n"
               "Exit status: 0 everything selected was downloaded, 1 something was left out or nothing\n"
               "was listed, 2 bad usage.")
        .arg(DemoNeteaseAddress());
}

} // namespace


CliParseOutcome ParseCliArguments(const QStringList& arguments, CliRequest& request, QString& error,
                                  QString& text) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("print this help and exit."));
    const QCommandLineOption versionOption(
        {QStringLiteral("V"), QStringLiteral("version")},
        QStringLiteral("print the version, with those of Qt, libcurl and zlib, and exit."));
    const QCommandLineOption verbose(
        {QStringLiteral("v"), QStringLiteral("verbose")},
        QStringLiteral("also print the window's status lines on standard error, each on a line of its own "
                       "as it changes."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("print only errors and the services' messages and questions."));

    const QCommandLineOption site(
        QStringLiteral("site"),
        QStringLiteral("service entry 0..13 or one of %1 (default: recognised from ADDRESS, else netease).")
            .arg(SiteNames()),
        QStringLiteral("N|NAME"));
    const QCommandLineOption save(
        {QStringLiteral("d"), QStringLiteral("save")},
        QStringLiteral("folder the albums are saved under (default: the working directory)."),
        QStringLiteral("DIR"));
    const QCommandLineOption albums(
        QStringLiteral("albums"), QStringLiteral("albums to download (or to list) by serial, e.g. 1,3-5 (default: all)."),
        QStringLiteral("LIST"));
    const QCommandLineOption configDir(
        QStringLiteral("config-dir"),
        QStringLiteral("folder holding soft.dat, corvane.ini and cookies.txt (default: "
                       "$CORVANE_CONFIG_DIR, else a working directory that holds a soft.dat already, else "
                       "$XDG_CONFIG_HOME/corvane, that is ~/.config/corvane)."),
        QStringLiteral("DIR"));
    const QCommandLineOption proxy(QStringLiteral("proxy"),
                                   QStringLiteral("proxy for every request (default: the environment)."),
                                   QStringLiteral("URL"));
    const QCommandLineOption cacert(
        QStringLiteral("cacert"),
        QStringLiteral("trust this certificate authority (a PEM file) beside the system's, for this run "
                       "(the download settings keep one for every run; SSL_CERT_FILE, SSL_CERT_DIR and "
                       "CURL_CA_BUNDLE are read as curl reads them)."),
        QStringLiteral("FILE"));
    const QCommandLineOption cookies(
        QStringLiteral("cookies"),
        QStringLiteral("import a Netscape cookies.txt (exported from a browser after logging in) first."),
        QStringLiteral("FILE"));
    const QCommandLineOption cookiesFromBrowser(
        QStringLiteral("cookies-from-browser"),
        QStringLiteral("use the services' cookies (your logins) from a browser's profile, as --cookies does: "
                       "firefox, chromium or chrome, optionally with :PROFILE, a profile name or folder "
                       "(default: the browser's default profile)."),
        QStringLiteral("BROWSER[:PROFILE]"));
    const QCommandLineOption limitRate(
        QStringLiteral("limit-rate"),
        QStringLiteral("receive at most RATE bytes per second, all downloads together; k and M multiply by "
                       "1024 and 1024*1024 (e.g. 500k, 2M; 0: no cap); for this run, or kept for the site "
                       "with the settings command."),
        QStringLiteral("RATE"));
    const QCommandLineOption yes(QStringLiteral("yes"), QStringLiteral("answer yes to every question."));
    const QCommandLineOption no(QStringLiteral("no"), QStringLiteral("answer no to every question."));
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("serve every request from the bundled sample service."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("print the albums (or the settings) as JSON; download "
                                                 "adds what became of the pictures."));
    const QCommandLineOption redownload(
        QStringLiteral("redownload"),
        QStringLiteral("download: fetch every picture again, also those an earlier run saved into the "
                       "album folder (by default only missing pictures are fetched)."));
    const QCommandLineOption inputFile(
        {QStringLiteral("i"), QStringLiteral("input-file")},
        QStringLiteral("list or download the owners of FILE too (-: standard input): one address per line; "
                       "blank lines and lines starting with # are skipped."),
        QStringLiteral("FILE"));
    const QCommandLineOption maxPerHost(
        QStringLiteral("max-per-host"),
        QStringLiteral("at most N requests open to one host at a time (0: no limit); for this run, or kept "
                       "for the site with the settings command."),
        QStringLiteral("N"));
    const QCommandLineOption pause(
        QStringLiteral("pause"),
        QStringLiteral("wait at least MS milliseconds between requests to one host (0: none); for this run, "
                       "or kept for the site with the settings command."),
        QStringLiteral("MS"));
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("download: list the albums and read their photo lists, download nothing, and print "
                       "each picture's file as it would be saved, one per line."));
    const QCommandLineOption getUrls(
        QStringLiteral("get-urls"),
        QStringLiteral("download: as --simulate, but print each picture's address, one per line (for "
                       "wget -i -)."));
    const QCommandLineOption writeMetadata(
        QStringLiteral("write-metadata"),
        QStringLiteral("download: write album.json into every album folder (the album as listed, and each "
                       "saved picture's file, address, description, size and time)."));
    parser.addOptions({helpOption, versionOption, verbose, quiet, site, save, albums, configDir, proxy, cacert,
                       cookies, cookiesFromBrowser, yes, no, demo, json, redownload, inputFile, maxPerHost, pause,
                       limitRate, writeMetadata, simulate, getUrls});

    QList<QCommandLineOption> editOptions;
    for (const EditOption& e : kEditOptions)
        editOptions.append(
            QCommandLineOption(QLatin1String(e.name), QLatin1String(e.help), QLatin1String(e.valueName)));
    parser.addOptions(editOptions);
    const QCommandLineOption fileMode(QStringLiteral("file-mode"),
                                      QStringLiteral("settings: file names from the %1.")
                                          .arg(QStringLiteral("description, serial or address")),
                                      QStringLiteral("MODE"));
    const QCommandLineOption folderMode(QStringLiteral("folder-mode"),
                                        QStringLiteral("settings: one folder per album (album) or none."),
                                        QStringLiteral("MODE"));
    QStringList flagList;
    for (const FlagName& f : FlagNames())
        flagList << QLatin1String(f.name);
    const QCommandLineOption flag(
        QStringLiteral("flag"),
        QStringLiteral("settings: switch a feature on or off; NAME is one of %1. May be repeated.")
            .arg(flagList.join(QLatin1String(", "))),
        QStringLiteral("NAME=on|off"));
    parser.addOptions({fileMode, folderMode, flag});

    if (!parser.parse(arguments)) {
        QString why = parser.errorText();
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        error = why + QStringLiteral(". Run corvane-cli --help for the options.");
        return CliParseOutcome::UsageError;
    }
    if (parser.isSet(helpOption)) {
        // editOptions: threads, timeout (run options too), then the settings-only ones.
        const QList<HelpGroup> groups = {
            {QStringLiteral("What to download"), {site, albums, inputFile, save, redownload, demo}},
            {QStringLiteral("Run options"),
             {editOptions[0], editOptions[1], maxPerHost, pause, limitRate, writeMetadata, simulate, getUrls, json,
              yes, no, verbose, quiet}},
            {QStringLiteral("Network and trust"), {proxy, cacert}},
            {QStringLiteral("Cookies"), {cookies, cookiesFromBrowser}},
            {QStringLiteral("Settings-only options (with the settings command; kept for the site)"),
             editOptions.mid(2) + QList<QCommandLineOption>{fileMode, folderMode, flag}},
            {QStringLiteral("Program"), {configDir, helpOption, versionOption}},
        };
        text = GroupedHelp(QStringLiteral("corvane-cli [options] list|download ADDRESS... | settings"),
                           Description(), groups);
        return CliParseOutcome::ShownHelp;
    }
    if (parser.isSet(versionOption)) {
        text = VersionText();
        return CliParseOutcome::ShownHelp;
    }
    if (parser.isSet(verbose) && parser.isSet(quiet)) {
        error = QStringLiteral("--verbose and --quiet contradict each other: give one of them.");
        return CliParseOutcome::UsageError;
    }
    request.talk = parser.isSet(verbose) ? CliTalk::Verbose : parser.isSet(quiet) ? CliTalk::Quiet : CliTalk::Normal;

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        error = QStringLiteral("no command given: use list ADDRESS, download ADDRESS or settings.");
        return CliParseOutcome::UsageError;
    }
    const QString command = positional.front();
    if (command == QLatin1String("list"))
        request.command = CliCommand::List;
    else if (command == QLatin1String("download"))
        request.command = CliCommand::Download;
    else if (command == QLatin1String("settings"))
        request.command = CliCommand::Settings;
    else {
        error = QStringLiteral("unknown command %1: use list ADDRESS, download ADDRESS or settings.")
                    .arg(Quoted(command));
        return CliParseOutcome::UsageError;
    }

    request.simulate = parser.isSet(simulate);
    request.getUrls = parser.isSet(getUrls);
    if ((request.simulate || request.getUrls) && request.command != CliCommand::Download) {
        error = QStringLiteral("%1 is for download: list downloads nothing anyway.")
                    .arg(request.getUrls ? QStringLiteral("--get-urls") : QStringLiteral("--simulate"));
        return CliParseOutcome::UsageError;
    }
    if ((request.simulate || request.getUrls) && parser.isSet(json)) {
        error = QStringLiteral("--json prints what a download did; with %1 nothing is downloaded: leave one out.")
                    .arg(request.getUrls ? QStringLiteral("--get-urls") : QStringLiteral("--simulate"));
        return CliParseOutcome::UsageError;
    }
    request.demo = parser.isSet(demo);
    request.json = parser.isSet(json);
    request.redownload = parser.isSet(redownload);
    if (request.command == CliCommand::Settings) {
        if (positional.size() > 1) {
            error = QStringLiteral("settings takes no address (%1): choose the site with --site.")
                        .arg(Quoted(positional.at(1)));
            return CliParseOutcome::UsageError;
        }
        if (parser.isSet(inputFile)) {
            error = QStringLiteral("settings takes no --input-file: choose the site with --site.");
            return CliParseOutcome::UsageError;
        }
        if (parser.isSet(writeMetadata)) {
            error = QStringLiteral("--write-metadata is for download (the window's 设置 menu keeps it on).");
            return CliParseOutcome::UsageError;
        }
    } else {
        // A blank argument (an empty shell variable) names no owner.
        for (const QString& argument : positional.mid(1))
            if (!argument.trimmed().isEmpty()) request.addresses << argument.trimmed();
        if (parser.isSet(inputFile) && !ReadAddressFile(parser.value(inputFile), request.addresses, error))
            return CliParseOutcome::UsageError;
        if (parser.isSet(inputFile) && request.addresses.isEmpty() && !request.demo) {
            error = QStringLiteral("--input-file %1 holds no address: write one address per line.")
                        .arg(Quoted(parser.value(inputFile)));
            return CliParseOutcome::UsageError;
        }
        request.address = request.addresses.value(0);
        if (request.command == CliCommand::List && parser.isSet(writeMetadata)) {
            error = QStringLiteral("--write-metadata is for download: list writes no files.");
            return CliParseOutcome::UsageError;
        }
        request.writeMetadata = parser.isSet(writeMetadata);
        if (request.address.isEmpty()) {
            if (!request.demo) {
                error = QStringLiteral("%1 needs an ADDRESS: a user number, a user name or a page address.")
                            .arg(command);
                return CliParseOutcome::UsageError;
            }
        }
    }

    if (parser.isSet(site)) {
        request.site = ParseSiteName(parser.value(site));
        if (request.site < 0) {
            error = QStringLiteral("unknown site %1: give 0..13 or one of %2.")
                        .arg(Quoted(parser.value(site)), SiteNames());
            return CliParseOutcome::UsageError;
        }
    }
    if (request.command != CliCommand::Settings && request.address.isEmpty()) {
        // --demo without an address: the sample owner of the chosen site.
        const int demoSite = request.site >= 0 ? request.site : int(SITE_NETEASE);
        request.address = DemoAddress(demoSite);
        request.addresses = QStringList{request.address};
        if (request.address.isEmpty()) {
            error = QStringLiteral("the sample service has no demo owner for --site %1: give an ADDRESS.")
                        .arg(SiteOptionName(demoSite));
            return CliParseOutcome::UsageError;
        }
    }
    request.saveGiven = parser.isSet(save);
    request.saveDir = parser.value(save);
    if (parser.isSet(albums) && !ParseAlbumList(parser.value(albums), request.albums, error))
        return CliParseOutcome::UsageError;
    request.configDir = parser.value(configDir);
    if (parser.isSet(configDir) && request.configDir.trimmed().isEmpty()) {
        error = QStringLiteral("--config-dir is empty: give the folder that holds soft.dat.");
        return CliParseOutcome::UsageError;
    }
    if (parser.isSet(proxy) && request.demo) {
        error =
            QStringLiteral("--demo sends every request to the bundled sample service: leave out --proxy.");
        return CliParseOutcome::UsageError;
    }
    request.proxy = parser.value(proxy).trimmed();
    if (parser.isSet(proxy) && request.proxy.isEmpty()) {
        error = QStringLiteral("--proxy is empty: give an address such as http://127.0.0.1:8080.");
        return CliParseOutcome::UsageError;
    }
    request.caFile = parser.value(cacert);
    if (parser.isSet(cacert) && request.caFile.trimmed().isEmpty()) {
        error = QStringLiteral("--cacert is empty: give a PEM file holding the certificate authority.");
        return CliParseOutcome::UsageError;
    }
    request.cookiesFile = parser.value(cookies);
    if (parser.isSet(cookies) && request.cookiesFile.isEmpty()) {
        error = QStringLiteral("--cookies is empty: give a cookies.txt file exported from a browser.");
        return CliParseOutcome::UsageError;
    }
    if (parser.isSet(cookiesFromBrowser)) {
        BrowserSource source;
        if (!ParseBrowserSource(parser.value(cookiesFromBrowser), source, error)) {
            error = QStringLiteral("--cookies-from-browser: ") + error;
            return CliParseOutcome::UsageError;
        }
        request.cookiesFromBrowser = source;
    }
    if (parser.isSet(yes) && parser.isSet(no)) {
        error = QStringLiteral("--yes and --no contradict each other: give one of them.");
        return CliParseOutcome::UsageError;
    }
    request.answer = parser.isSet(yes) ? CliAnswer::Yes : parser.isSet(no) ? CliAnswer::No : CliAnswer::Ask;

    if (parser.isSet(maxPerHost) &&
        !CheckWholeNumber(QStringLiteral("max-per-host"), parser.value(maxPerHost), 0, kMaxPerHostLimit,
                          QStringLiteral("0: no limit"), request.maxPerHost, error))
        return CliParseOutcome::UsageError;
    if (parser.isSet(pause) && !CheckWholeNumber(QStringLiteral("pause"), parser.value(pause), 0, kPauseMsLimit,
                                                 QStringLiteral("milliseconds, 0: none"), request.pauseMs, error))
        return CliParseOutcome::UsageError;

    if (parser.isSet(limitRate)) {
        request.limitRate = RateLimit::ParseRate(parser.value(limitRate));
        if (!request.limitRate) {
            error = QStringLiteral("--limit-rate %1: give bytes per second as a number, with k or M for 1024 "
                                   "or 1024*1024 (e.g. 500k, 2M), at most 1024M; 0: no cap.")
                        .arg(Quoted(parser.value(limitRate)));
            return CliParseOutcome::UsageError;
        }
    }

    CliSettingChanges& changes = request.settings;
    QStringList settingOptionsSeen;
    if (request.command != CliCommand::Settings) {
        // The thread count and the timeout of this run alone, each checked on its own.
        QStringList wrong;
        QString why;
        if (parser.isSet(editOptions[0]) &&
            !CheckWholeNumber(QStringLiteral("threads"), parser.value(editOptions[0]), 1, 15,
                              QStringLiteral("simultaneous downloads"), request.threads, why))
            wrong << why;
        if (parser.isSet(editOptions[1]) &&
            !CheckWholeNumber(QStringLiteral("timeout"), parser.value(editOptions[1]), 10, 65535,
                              QStringLiteral("seconds"), request.timeoutSeconds, why))
            wrong << why;
        if (!wrong.isEmpty()) {
            error = wrong.join(QLatin1Char('\n'));
            return CliParseOutcome::UsageError;
        }
    }
    for (int i = 0; i < editOptions.size(); ++i) {
        const EditOption& e = kEditOptions[i];
        if (!parser.isSet(editOptions[i])) continue;
        if (request.command != CliCommand::Settings && (e.editId == CDlgDownSet::EDIT_THREADS ||
                                                        e.editId == CDlgDownSet::EDIT_TIMEOUT))
            continue;
        settingOptionsSeen << QStringLiteral("--") + QLatin1String(e.name);
        const QString value = parser.value(editOptions[i]);
        if (e.download) {
            if (!CheckNumber(QLatin1String(e.name), value, error)) return CliParseOutcome::UsageError;
            changes.downloadEdits.append({e.editId, value.trimmed()});
        } else {
            changes.namingEdits.append({e.editId, value});
        }
    }
    if (parser.isSet(fileMode)) {
        settingOptionsSeen << QStringLiteral("--file-mode");
        const int mode = IndexOf(kFileModes, 3, parser.value(fileMode).trimmed());
        if (mode < 0) {
            error = QStringLiteral("--file-mode %1 is unknown: give description, serial or address.")
                        .arg(Quoted(parser.value(fileMode)));
            return CliParseOutcome::UsageError;
        }
        changes.fileMode = uint8_t(mode);
    }
    if (parser.isSet(folderMode)) {
        settingOptionsSeen << QStringLiteral("--folder-mode");
        const int mode = IndexOf(kFolderModes, 2, parser.value(folderMode).trimmed());
        if (mode < 0) {
            error = QStringLiteral("--folder-mode %1 is unknown: give album or none.")
                        .arg(Quoted(parser.value(folderMode)));
            return CliParseOutcome::UsageError;
        }
        changes.folderMode = uint8_t(mode);
    }
    for (const QString& item : parser.values(flag)) {
        settingOptionsSeen << QStringLiteral("--flag");
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString name = item.left(eq).trimmed();
        const QString state = eq < 0 ? QString() : item.mid(eq + 1).trimmed().toLower();
        const FlagName* found = nullptr;
        for (const FlagName& f : FlagNames())
            if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0) found = &f;
        if (!found) {
            error = QStringLiteral("--flag %1: unknown flag, give one of %2 as NAME=on or NAME=off.")
                        .arg(Quoted(item), flagList.join(QLatin1String(", ")));
            return CliParseOutcome::UsageError;
        }
        if (state != QLatin1String("on") && state != QLatin1String("off")) {
            error = QStringLiteral("--flag %1: write %2=on or %2=off.")
                        .arg(Quoted(item), QLatin1String(found->name));
            return CliParseOutcome::UsageError;
        }
        changes.flags.append({found->bit, state == QLatin1String("on")});
    }
    if (request.command != CliCommand::Settings && !settingOptionsSeen.isEmpty()) {
        settingOptionsSeen.removeDuplicates();
        error = QStringLiteral("%1 change settings: run them with the settings command first "
                               "(corvane-cli settings --site ... %2).")
                    .arg(settingOptionsSeen.join(QLatin1String(", ")), settingOptionsSeen.front());
        return CliParseOutcome::UsageError;
    }
    return CliParseOutcome::Run;
}
