#pragma once
// The sample owners the demo mode offers, one per site (served by the sample service).
// A site without a sample owner answers an empty text.

#include "sites/SiteDescriptor.h"

#include <QString>

inline QString DemoNeteaseAddress() {
    return QStringLiteral("http://photo.163.com/corvane_demo/");
}

// The address (or user number or name) of a site's sample owner, as a user would type it.
inline QString DemoAddress(int siteIndex) {
    const SiteDescriptor* site = SiteByIndex(siteIndex);
    return site ? site->demoOwner : QString();
}
