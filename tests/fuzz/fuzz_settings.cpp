// soft.dat as any file on disk may hold it: whatever it contains, loading gives a block
// the program can work with, and what was written back loads again without a repair.
#include "FuzzCheck.h"
#include "app/Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

bool Terminated(const char16_t (&field)[kNamingTextUnits]) {
    for (char16_t unit : field) {
        if (unit == 0) return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    {
        QFile file(folder + QStringLiteral("soft.dat"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    SettingsBlock block{};
    const SettingsRepair repair = LoadSettings(block, folder);
    Require(repair.repaired == !repair.problems.isEmpty());
    Require(size == size_t(kSettingsFileSize) || repair.repaired);
    for (const DownloadParams& p : block.down)
        Require(p.threadCount >= 1 && p.threadCount <= 15 && p.timeoutSeconds >= 10);
    for (const NamingRecord& n : block.naming) {
        Require(n.fileMode <= FILE_MODE_ADDRESS && n.folderMode <= FOLDER_MODE_NONE);
        for (const auto* field :
             {&n.filePrefix, &n.fileSuffix, &n.replaceFrom, &n.replaceTo, &n.folderPrefix, &n.folderSuffix})
            Require(Terminated(*field));
    }
    SettingsBlock again{};
    Require(!LoadSettings(again, folder).repaired);
    Require(SettingsToBytes(again) == SettingsToBytes(block));
    return 0;
}
