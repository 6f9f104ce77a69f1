#include "listing/SiteTable.h"

#include <limits>

void SiteTable::Set(int siteIndex, int variant, AlbumLister albums, PhotoLister photos) {
    entries_[{siteIndex, variant}] = {std::move(albums), std::move(photos)};
}

AlbumLister SiteTable::Albums(int siteIndex, int variant) const {
    auto it = entries_.find({siteIndex, variant});
    // An exact sub-kind wins; otherwise the site's kAnyVariant entry serves, so {3, 2} falls back
    // to {3, -1}.
    if (it == entries_.end()) it = entries_.find({siteIndex, kAnyVariant});
    return it == entries_.end() ? AlbumLister() : it->second.first;
}

PhotoLister SiteTable::Photos(int siteIndex, int variant) const {
    auto it = entries_.find({siteIndex, variant});
    if (it == entries_.end()) it = entries_.find({siteIndex, kAnyVariant});
    return it == entries_.end() ? PhotoLister() : it->second.second;
}

bool SiteTable::HasSite(int siteIndex) const {
    // Pairs sort by site first, so searching from the lowest possible variant lands on the site's
    // first entry, whatever its sub-kind, kAnyVariant included.
    auto it = entries_.lower_bound({siteIndex, std::numeric_limits<int>::min()});
    return it != entries_.end() && it->first.first == siteIndex;
}
