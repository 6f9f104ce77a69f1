#include "cli/CliSettingsCommand.h"

#include "app/CorvaneDlg.h"
#include "app/ExtraSettings.h"
#include "cli/CliReport.h"
#include "cli/CliView.h"
#include "cli/Console.h"
#include "listing/SiteTable.h"
#include "web/RateLimit.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString FlagState(const NamingRecord& naming, uint16_t bit) {
    return (naming.flags & bit) ? QStringLiteral("on") : QStringLiteral("off");
}

void PrintSlot(CCorvaneDlg& dlg, Console& console, int site, bool json) {
    const DownloadParams& down = dlg.CurrentDownloadParams();
    const NamingRecord& naming = dlg.CurrentNaming();
    static const char* const fileModes[] = {"description", "serial", "address"};
    static const char* const folderModes[] = {"album", "none"};
    const QString fileMode =
        naming.fileMode < 3 ? QLatin1String(fileModes[naming.fileMode]) : QString::number(naming.fileMode);
    const QString folderMode = naming.folderMode < 2 ? QLatin1String(folderModes[naming.folderMode])
                                                     : QString::number(naming.folderMode);
    const QList<std::pair<const char*, QString>> texts = {
        {"file-prefix", NamingText(naming.filePrefix)},
        {"file-suffix", NamingText(naming.fileSuffix)},
        {"replace-from", NamingText(naming.replaceFrom)},
        {"replace-to", NamingText(naming.replaceTo)},
        {"folder-prefix", NamingText(naming.folderPrefix)},
        {"folder-suffix", NamingText(naming.folderSuffix)},
    };
    if (json) {
        QJsonObject o;
        o.insert(QStringLiteral("site"), site);
        o.insert(QStringLiteral("siteName"), SiteOptionName(site));
        o.insert(QStringLiteral("threads"), down.threadCount);
        o.insert(QStringLiteral("timeout"), down.timeoutSeconds);
        o.insert(QStringLiteral("min-kb"), down.minKB);
        o.insert(QStringLiteral("max-kb"), down.maxKB);
        o.insert(QStringLiteral("max-per-host"), dlg.CurrentHostLimits().maxPerHost);
        o.insert(QStringLiteral("pause"), dlg.CurrentHostLimits().pauseMs);
        o.insert(QStringLiteral("limit-rate"), qint64(dlg.CurrentRateLimit()));
        o.insert(QStringLiteral("write-metadata"), dlg.extra.writeMetadata);
        o.insert(QStringLiteral("file-mode"), fileMode);
        o.insert(QStringLiteral("folder-mode"), folderMode);
        for (const auto& [name, value] : texts)
            o.insert(QLatin1String(name), value);
        QJsonObject flags;
        for (const FlagName& f : FlagNames())
            flags.insert(QLatin1String(f.name), (naming.flags & f.bit) != 0);
        o.insert(QStringLiteral("flags"), flags);
        console.Out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)));
        return;
    }
    QString out;
    out += QStringLiteral("site: %1\n").arg(SiteLabel(site));
    out += QStringLiteral("threads: %1\n").arg(down.threadCount);
    out += QStringLiteral("timeout: %1\n").arg(down.timeoutSeconds);
    out += QStringLiteral("min-kb: %1\n").arg(down.minKB);
    out += QStringLiteral("max-kb: %1\n").arg(down.maxKB);
    out += QStringLiteral("file-mode: %1\n").arg(fileMode);
    for (int i = 0; i < 4; ++i)
        out += QStringLiteral("%1: %2\n")
                   .arg(QLatin1String(texts[i].first), Console::Printable(texts[i].second, false));
    out += QStringLiteral("folder-mode: %1\n").arg(folderMode);
    for (int i = 4; i < 6; ++i)
        out += QStringLiteral("%1: %2\n")
                   .arg(QLatin1String(texts[i].first), Console::Printable(texts[i].second, false));
    for (const FlagName& f : FlagNames())
        out += QStringLiteral("flag %1: %2\n").arg(QLatin1String(f.name), FlagState(naming, f.bit));
    out += QStringLiteral("max-per-host: %1\n").arg(dlg.CurrentHostLimits().maxPerHost);
    out += QStringLiteral("pause: %1\n").arg(dlg.CurrentHostLimits().pauseMs);
    out += QStringLiteral("limit-rate: %1\n").arg(RateLimit::RateText(dlg.CurrentRateLimit()));
    out += QStringLiteral("write-metadata: %1\n")
               .arg(dlg.extra.writeMetadata ? QStringLiteral("on") : QStringLiteral("off"));
    console.Out(out);
}

const char* NamingOptionName(int editId) {
    switch (editId) {
    case CDlgSaveSet::EDIT_FILE_PREFIX:
        return "file-prefix";
    case CDlgSaveSet::EDIT_FILE_SUFFIX:
        return "file-suffix";
    case CDlgSaveSet::EDIT_REPLACE_FROM:
        return "replace-from";
    case CDlgSaveSet::EDIT_REPLACE_TO:
        return "replace-to";
    case CDlgSaveSet::EDIT_FOLDER_PREFIX:
        return "folder-prefix";
    case CDlgSaveSet::EDIT_FOLDER_SUFFIX:
        return "folder-suffix";
    default:
        return "?";
    }
}

// Each value of --threads and --timeout the download settings dialog refuses, with its range.
void SayWhichValuesAreWrong(const CliSettingChanges& changes, Console& console) {
    for (const auto& [editId, text] : changes.downloadEdits) {
        // The dialog keeps the low 16 bits of what was typed, and so does this check.
        const uint16_t value = uint16_t(text.toLongLong());
        if (editId == CDlgDownSet::EDIT_THREADS && (value < 1 || value > 15))
            console.Error(QStringLiteral("--threads %1: give a whole number from 1 to 15 (simultaneous "
                                         "downloads).")
                              .arg(Quoted(text)));
        if (editId == CDlgDownSet::EDIT_TIMEOUT && value < 10)
            console.Error(QStringLiteral("--timeout %1: give a whole number of seconds, 10 or more.").arg(Quoted(text)));
    }
}

} // namespace

int RunSettings(const CliRequest& request, CCorvaneDlg& dlg, CliView& view, Console& console) {
    const int site = request.site >= 0 ? request.site : int(SITE_NETEASE);
    view.SelectSite(site);
    dlg.OnSiteChanged();

    const CliSettingChanges& changes = request.settings;
    if (!changes.downloadEdits.isEmpty()) {
        // Dialog 131 as the window runs it: its 确 定 decides, and shows "参数错误" itself.
        CDlgDownSet dialog(dlg.CurrentDownloadParams());
        for (const auto& [editId, text] : changes.downloadEdits)
            dialog.SetText(editId, text);
        if (!dialog.OnOK(&view)) {
            SayWhichValuesAreWrong(changes, console);
            console.Error(QStringLiteral("the download settings were refused: --threads must be 1..15 and "
                                         "--timeout 10 or more. Nothing was changed."));
            return EXIT_BAD_USAGE;
        }
    }
    if (!changes.namingEdits.isEmpty() || changes.fileMode || changes.folderMode) {
        CDlgSaveSet dialog(dlg.CurrentNaming());
        for (const auto& [editId, text] : changes.namingEdits) {
            if (text.size() > kNamingTextMax)
                console.Note(QStringLiteral("Note: --%1 keeps only its first %2 characters: %3")
                                 .arg(QLatin1String(NamingOptionName(editId)))
                                 .arg(kNamingTextMax)
                                 .arg(Quoted(text.left(kNamingTextMax))));
            dialog.SetText(editId, text);
        }
        if (changes.fileMode) dialog.fileMode = *changes.fileMode;
        if (changes.folderMode) dialog.folderMode = *changes.folderMode;
        dialog.OnOK();
    }
    NamingRecord& naming = dlg.CurrentNaming();
    for (const auto& [bit, on] : changes.flags)
        naming.flags = on ? uint16_t(naming.flags | bit) : uint16_t(naming.flags & ~bit);

    // The host limits and the rate cap live beside soft.dat in corvane.ini.
    if (request.maxPerHost || request.pauseMs || request.limitRate) {
        HostLimits& limits = dlg.CurrentHostLimits();
        if (request.maxPerHost) limits.maxPerHost = *request.maxPerHost;
        if (request.pauseMs) limits.pauseMs = *request.pauseMs;
        if (request.limitRate) dlg.CurrentRateLimit() = *request.limitRate;
        if (!dlg.SaveExtraSettings()) {
            console.Error(QStringLiteral("could not write %1: make that folder writable or choose another "
                                         "with --config-dir. The host limits were not kept.")
                              .arg(QDir(dlg.startFolder).filePath(ExtraSettingsFileName())));
            return EXIT_FAILED;
        }
    }

    if (!changes.IsEmpty() && !dlg.SaveSettings()) {
        console.Error(QStringLiteral("could not write %1: make that folder writable or choose another "
                                     "with --config-dir. The settings were not kept.")
                          .arg(QDir(dlg.startFolder).filePath(QStringLiteral("soft.dat"))));
        return EXIT_FAILED;
    }
    PrintSlot(dlg, console, site, request.json);
    return EXIT_DONE;
}
