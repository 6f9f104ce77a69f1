#pragma once
// Settings that soft.dat has no room for: its size and layout are fixed (other copies of the
// program read it), so these live beside it in "corvane.ini" (an INI file, replaced whole under
// its lock corvane.ini.lock when written). A missing or unreadable file gives the defaults: no
// host limits, no rate cap, no album.json.

#include "app/Settings.h"
#include "web/HostGate.h"
#include "web/RateLimit.h"

#include <QString>

inline constexpr int kMaxPerHostLimit = 64; // simultaneous requests to one host
inline constexpr int kPauseMsLimit = 60000; // minimum pause between requests to one host

struct ExtraSettings {
    // Per site slot, like the download parameters of soft.dat.
    HostLimits limits[kSettingSlots];
    // The cap on the bytes per second a run of the site receives, all workers together (0: none).
    int64_t rateLimit[kSettingSlots] = {};
    // Each album folder gets an album.json describing the album and its saved pictures.
    bool writeMetadata = false;
    // A certificate authority (PEM file) trusted beside the system's store; empty: none.
    QString caFile;
};

QString ExtraSettingsFileName(); // "corvane.ini"
// Reads folder + "corvane.ini"; values out of range fall back to their defaults.
ExtraSettings LoadExtraSettings(const QString& folder);
// Writes the whole file; false when it could not be written.
bool SaveExtraSettings(const ExtraSettings& settings, const QString& folder);
// Writes this run's changes into a corvane.ini that other runs may be changing too: under the
// file's lock the file is read as it is now, every key whose value differs between `settings`
// and `asSaved` is set on it (keys this version does not know stay), and the result is written
// whole. On success both hold what was written, other runs' changes included.
bool SaveExtraSettingsChanges(ExtraSettings& settings, ExtraSettings& asSaved, const QString& folder);
