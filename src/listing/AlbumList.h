#pragma once
// Album records and the album list the main window owns.

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <mutex>

struct ST_PERLISTRECORD {
    QString strName;  // album name: grid column, default folder name, "?1"
    QString strKey;   // identifier or address for the site's photo lister
    QString strCover; // cover picture address (may be empty)
    QString strExtra; // second site-specific text (may be empty)
    int32_t nCount = -1;  // photos; -1 unknown
    int32_t nFlags = 0;   // remark bits
    uint32_t nScore = 0;  // sort key of link 1027, "?4"
    int32_t nNumber = 0;  // "?5"
    int32_t nOrder = 0;   // position at insertion
    int32_t nImage = -1;  // thumbnail index, -1 none
    // The page the album was read from (empty: the user's own address): its cover and its
    // photo list are judged as addresses that page named.
    QString strNamedBy;
};

// Grid column 备注 and 数量 texts.
QString RemarkText(int32_t nFlags);
QString CountText(int32_t nCount);

// Cleans a name for use as album, file or folder name. With the fallback on, an empty
// or overlong (>= 1000) result becomes a time stamp (fallback 0xffff) or "pic<fallback>".
void CleanName(QString& text, unsigned fallback = 0xffff, bool useFallback = true);

class CAlbumList {
public:
    CAlbumList() = default;
    ~CAlbumList();
    CAlbumList(const CAlbumList&) = delete;
    CAlbumList& operator=(const CAlbumList&) = delete;

    // Appends a copy of the template (name cleaned and made unique); returns the new count.
    int Add(const ST_PERLISTRECORD& tpl);
    // Gives an album a new name, cleaned and made unique among the other albums as Add
    // does (a photo lister that learns the album's real title). False when out of range.
    bool Rename(int index, const QString& name);
    ST_PERLISTRECORD* GetAlbum(int index) const; // nullptr when out of range
    int Count() const;
    void ClearAlbums();
    void SortAlbumsByScore(bool descending);
    void SortAlbumsByOrder();

    // Albums selected for the running download ("?6").
    int nSelected = 0;

private:
    // The name itself when no album holds it, else the first free "%u %s". An album being
    // renamed gives up its name first (ReleaseName). Called with the lock held.
    QString UniqueName(const QString& name);
    void TakeName(const QString& name);
    void ReleaseName(const QString& name);

    mutable std::mutex mutex_; // the window thread reads while a lister appends
    QList<ST_PERLISTRECORD*> records_;
    // Names in use (how many albums hold each), and per name the number below which every
    // "%u %s" form of it is taken: finding a free name costs no scan of the list, so that
    // listing thousands of albums of one name stays linear.
    QHash<QString, int> nameUse_;
    QHash<QString, unsigned> nextFree_;
};
