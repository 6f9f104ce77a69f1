#pragma once
// soft.dat on disk: the settings block's byte layout, the repair of a file that holds values
// out of range, and the writes of several runs that share the file. The block and the
// dialogs' logic are in app/Settings.h.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct SettingsBlock;

// What LoadSettings had to mend in a soft.dat that was there (a missing file is a first
// start, not a repair).
struct SettingsRepair {
    bool repaired = false;
    QString backupPath;   // the file as it was, copied before it was rewritten (empty: no copy)
    QStringList problems; // short English phrases, one per kind of fault
};

// Reads folder + "soft.dat" (missing or short: zeros), repairs thread counts, timeouts,
// file and folder modes and unterminated texts, and writes it back, all under the file's lock
// (soft.dat.lock). A file that had to be repaired is first copied to "soft.dat.bak". A file
// that already holds exactly the block it would write is only read.
SettingsRepair LoadSettings(SettingsBlock& block, const QString& startFolder);
// The one line the window's status line shows for a repair.
QString SettingsRepairStatusText(const SettingsRepair& repair);
// Writes the whole block to folder + "soft.dat"; false when it could not be written.
bool SaveSettings(const SettingsBlock& block, const QString& startFolder);
// Writes this run's changes into a soft.dat that other runs may be changing too: under the
// file's lock the file is read as it is now, every field (every flag bit) in which `block`
// differs from `asSaved` is put onto it, and the result is written whole. On success both blocks
// hold what was written, other runs' changes included; on failure nothing changes.
bool SaveSettingsChanges(SettingsBlock& block, SettingsBlock& asSaved, const QString& startFolder);
// The block as the file holds it, and back.
QByteArray SettingsToBytes(const SettingsBlock& block);
void SettingsFromBytes(SettingsBlock& block, const QByteArray& bytes);
