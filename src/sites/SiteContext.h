#pragma once
// What an adapter sees of the program: the HTTP client is its own (src/web/), and
// everything else comes through this context. The listing hands an album lister one
// context; the download hands each photo lister one for its album. Neither knows the
// window, the job or the disk: albums and photos are plain values, and naming, folders,
// duplicates and the resume record happen after a lister has handed a photo over.

#include "listing/AlbumList.h"

#include <QString>
#include <any>
#include <cstdint>

// The album the owner's page shows: its access as the album list tells it. Kept in the
// record's remark bits (nFlags) as the grid shows them.
enum class AlbumAccess : int32_t {
    Open = 0,
    Password = 0x1, // "加密相册"
    Private = 0x2,  // "私密相册"
    Friends = 0x4,  // "好友可见"
};
inline constexpr int32_t AccessFlags(AlbumAccess access) {
    return static_cast<int32_t>(access);
}

// What one listing of an owner leaves for the photo listers of the same owner. A listing
// fills it; every photo lister of that owner gets it with its album.
struct OwnerMemo {
    QString userFolder; // the owner's folder under the save path
    QString subFolder;  // a folder below it (a shop's category, a zhan's tag)

    // The service's own values, in the service's own type (a group's user, a shop's price
    // tag, the Qzone photo hosts; see sites/Adapters.h). A listing of another service puts
    // its own in their place; until one is written, a service reads its type's defaults.
    template <class T> T& Site() {
        if (!std::any_cast<T>(&site_)) site_ = T{};
        return *std::any_cast<T>(&site_);
    }

private:
    std::any site_;
};

// One picture a photo lister found.
struct Photo {
    QString url;
    QString description;
    QString headers; // request header lines the service asks for (a Referer), may be empty
};

// The choices of the user that change what a lister reads, as the run's settings had them
// when the run started.
struct ListerOptions {
    bool namesFromDescriptions = true; // file names come from the pictures' descriptions
    // The flags word of the service's own settings slot: a service reads its own switches
    // from it (Taobao's main pictures only, sites/Adapters.h).
    uint16_t siteFlags = 0;
};

class SiteContext {
public:
    virtual ~SiteContext() = default;

    // A stop was asked for: an album lister returns after the album in hand, a photo lister
    // after the picture in hand.
    virtual bool StopRequested() const = 0;

    // A message to the user ("Corvane" as caption unless another is given).
    virtual void Tell(const QString& text, const QString& caption = QStringLiteral("Corvane")) = 0;
    // A yes/no question; true when the user answered yes.
    virtual bool AskYesNo(const QString& text, const QString& caption) = 0;
    // Opens the login window at the address and returns when the user has closed it.
    virtual void OpenLogin(const QString& address) = 0;

    // The listed albums: read by photo listers, grown by album listers.
    virtual const ST_PERLISTRECORD* Album(int index) const = 0;
    virtual int AlbumCount() const = 0;
    // Adds an album (its name is cleaned and made unique); returns the number of albums.
    virtual int AddAlbum(const ST_PERLISTRECORD& album) = 0;
    // A photo lister that learns the album's real title (cleaned and kept unique).
    virtual bool RenameAlbum(int index, const QString& name) = 0;

    // Hands one picture of the album over. An empty address is dropped.
    virtual void AddPhoto(const Photo& photo) = 0;
    // How many pictures this album's lister has handed over so far.
    virtual int PhotoCount() const = 0;

    virtual OwnerMemo& Memo() = 0;
    virtual const ListerOptions& Options() const = 0;
};
