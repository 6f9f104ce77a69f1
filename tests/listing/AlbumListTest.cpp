// Album records: name cleaning, unique names, remark and count texts, sorting.

#include "listing/AlbumList.h"
#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Exercises the album list through its public calls and compares what comes back with fixed texts.
// Records are made by Named, go in through Add or Rename, and are read back with Names, so one
// comparison covers both spelling and position. Name cleaning is tested on its own first, because
// Add and Rename clean a name before they look for a free one. A pseudo-random run then checks
// both calls against a slow reference, and the end covers sorting, the display texts and the path
// through the dialog to the grid.
ST_PERLISTRECORD Named(const QString& name, uint32_t score = 0) {
    ST_PERLISTRECORD r;
    r.strName = name;
    r.nScore = score;
    return r;
}

QStringList Names(const CAlbumList& list) {
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names.append(list.GetAlbum(i)->strName);
    return names;
}

bool IsTimeStamp(const QString& text) {
    return QRegularExpression(QStringLiteral("^\\d{14}$")).match(text).hasMatch();
}

struct CleanCase {
    const char* in;
    const char* out;
};

TEST(CleanName, CleansWithoutFallback) {
    // Both columns are UTF-8 bytes. A hex escape takes in as many hex digits as follow it, so the
    // last row splits its literal: without the split the "e" of "end" would become part of the
    // escape. The tab is the one control character here that turns into "_"; the others vanish.
    const CleanCase cases[] = {
        {"旅行", "旅行"},
        {"  a    b  ", "a b"},
        {"a\tb", "a_b"},
        {"a\\b/c:d*e?f\"g<h>i|j", "abcdefghij"},
        {"line\r\nbreak", "linebreak"},
        {"bell\x07", "bell"},
        {"...name...", "name"},
        {" . name . ", "name"},
        {"&amp;&lt;x&gt;", "&x"}, // entities decoded first, then "<" and ">" removed
        {"..", ""},
        {". . .", ""}, // a lone "." left after trimming is no folder name
        {"/../", ""},  // no path can be smuggled in
        {"a. b.", "a. b"},
        // control characters and bidirectional overrides from a page never reach a name
        {"red\x1b[31m alert\x7f", "red[31m alert"},
        {"c1\xc2\x85\xc2\x9bx", "c1x"},
        {"photo\xe2\x80\xaegpj.exe", "photogpj.exe"},             // U+202E
        {"\xe2\x81\xa6iso\xe2\x81\xa9late\xe2\x80\xaa", "isolate"}, // U+2066, U+2069, U+202A
        {"nul\x01\x02" "end", "nulend"},
    };
    for (const CleanCase& c : cases) {
        QString text = QString::fromUtf8(c.in);
        CleanName(text, 0xffff, false);
        EXPECT_EQ(text, QString::fromUtf8(c.out)) << c.in;
    }
}

// The fallback has two forms here: the call with default arguments gives a time stamp, and a
// number with true gives "pic" and that number.
TEST(CleanName, EmptyOrOverlongNamesGetTheFallback) {
    QString dots = QStringLiteral(" ...  ");
    CleanName(dots);
    EXPECT_TRUE(IsTimeStamp(dots)) << dots.toStdString();

    QString empty;
    CleanName(empty, 7, true);
    EXPECT_EQ(empty, QStringLiteral("pic7"));

    // 1000 characters are replaced and the 999 below are kept whole, so the pair pins the limit
    // from both sides.
    QString longName(1000, QLatin1Char('x'));
    CleanName(longName, 3, true);
    EXPECT_EQ(longName, QStringLiteral("pic3"));

    QString justShort(999, QLatin1Char('x'));
    CleanName(justShort, 3, true);
    EXPECT_EQ(justShort.size(), 999);

    QString noFallback;
    CleanName(noFallback, 0xffff, false);
    EXPECT_TRUE(noFallback.isEmpty());
}

// The bare name goes to the first album and the next two get 1 and 2. The fourth asks for "1 旅行",
// which is taken by then, so a number is put before the whole text: "1 1 旅行".
TEST(AlbumList, DuplicateNamesGetTheFirstFreeNumber) {
    CAlbumList list;
    const QString trip = QStringLiteral("旅行");
    for (int i = 0; i < 3; ++i)
        list.Add(Named(trip));
    list.Add(Named(QStringLiteral("1 旅行")));
    list.Add(Named(QStringLiteral("Trip")));
    list.Add(Named(QStringLiteral("trip"))); // exact, case-sensitive comparison
    EXPECT_EQ(Names(list),
              (QStringList{trip, QStringLiteral("1 旅行"), QStringLiteral("2 旅行"),
                           QStringLiteral("1 1 旅行"), QStringLiteral("Trip"), QStringLiteral("trip")}));
}

// Trying every number against every album would cost the k-th add about k times k comparisons, far
// too slow for 20000 adds, so the list has to find the next free number without such a search.
TEST(AlbumList, ThousandsOfAlbumsOfOneNameAreNumberedInTurn) {
    CAlbumList list;
    const QString trip = QStringLiteral("旅行");
    for (int i = 0; i < 20000; ++i)
        list.Add(Named(trip));
    list.Add(Named(QStringLiteral("1 旅行")));
    ASSERT_EQ(list.Count(), 20001);
    EXPECT_EQ(list.GetAlbum(0)->strName, trip);
    for (int i = 1; i < 20000; ++i)
        ASSERT_EQ(list.GetAlbum(i)->strName, QStringLiteral("%1 旅行").arg(i)) << i;
    EXPECT_EQ(list.GetAlbum(20000)->strName, QStringLiteral("1 1 旅行"));
}

// The first free "%u %s" rule, as the list once applied it by trying every candidate
// against every album: the list must give the same names after any adds and renames.
QString ReferenceUniqueName(const QStringList& names, const QString& name, int except) {
    // except is the album being renamed, whose own name does not block it; -1 matches no index, so
    // an add is compared with the whole list.
    auto taken = [&](const QString& candidate) {
        for (int i = 0; i < names.size(); ++i)
            if (i != except && names[i] == candidate) return true;
        return false;
    };
    if (!taken(name)) return name;
    for (unsigned n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(n).arg(name);
        if (!taken(candidate)) return candidate;
    }
}

TEST(AlbumList, AddsAndRenamesGiveTheFirstFreeNumberAsBefore) {
    // Names that are numbered forms of each other, and some that only look so.
    const QStringList pool{QStringLiteral("a"),     QStringLiteral("1 a"),   QStringLiteral("2 a"),
                           QStringLiteral("1 1 a"), QStringLiteral("01 a"),  QStringLiteral("3 a"),
                           QStringLiteral("b"),     QStringLiteral("10 a"),  QStringLiteral("a 1")};
    CAlbumList list;
    QStringList expected;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        // The product wraps at 32 bits by unsigned arithmetic; the upper half is used because the
        // low bits of such a generator repeat quickly.
        return (seed >> 16) % bound;
    };
    for (int step = 0; step < 800; ++step) {
        const QString name = pool[int(next(uint32_t(pool.size())))];
        // The first step must add, as there is nothing to rename yet; later about one step in
        // three adds and the rest rename.
        if (expected.isEmpty() || next(3) == 0) {
            expected.append(ReferenceUniqueName(expected, name, -1));
            list.Add(Named(name));
        } else {
            const int index = int(next(uint32_t(expected.size())));
            // A rename also frees the old name: when "1 a" becomes "b", the next duplicate of "a"
            // gets 1 again, though higher numbers may be in use.
            expected[index] = ReferenceUniqueName(expected, name, index);
            ASSERT_TRUE(list.Rename(index, name));
        }
        ASSERT_EQ(Names(list), expected) << "step " << step;
    }
    // Freed numbers are found again after the list is emptied too.
    list.ClearAlbums();
    list.Add(Named(QStringLiteral("a")));
    list.Add(Named(QStringLiteral("a")));
    EXPECT_EQ(Names(list), (QStringList{QStringLiteral("a"), QStringLiteral("1 a")}));
}

TEST(AlbumList, NamesAreCleanedBeforeTheyAreCompared) {
    CAlbumList list;
    list.Add(Named(QStringLiteral("a/b")));
    list.Add(Named(QStringLiteral(" ab ")));
    EXPECT_EQ(Names(list), (QStringList{QStringLiteral("ab"), QStringLiteral("1 ab")}));
}

TEST(AlbumList, ARenamedAlbumIsCleanedAndKeptUniqueAmongTheOthers) {
    CAlbumList list;
    list.Add(Named(QStringLiteral("毕业照")));
    list.Add(Named(QStringLiteral("上")));
    list.Add(Named(QStringLiteral("下")));

    // Its own old name does not count as taken.
    EXPECT_TRUE(list.Rename(0, QStringLiteral(" 毕业照 ")));
    // Another album's name does; the name is cleaned before it is compared.
    EXPECT_TRUE(list.Rename(1, QStringLiteral("毕业/照")));
    EXPECT_TRUE(list.Rename(2, QStringLiteral("毕业照")));
    EXPECT_EQ(Names(list), (QStringList{QStringLiteral("毕业照"), QStringLiteral("1 毕业照"),
                                        QStringLiteral("2 毕业照")}));

    EXPECT_TRUE(list.Rename(1, QStringLiteral("...")));
    EXPECT_TRUE(IsTimeStamp(list.GetAlbum(1)->strName)) << list.GetAlbum(1)->strName.toStdString();
    EXPECT_FALSE(list.Rename(3, QStringLiteral("x")));
    EXPECT_FALSE(list.Rename(-1, QStringLiteral("x")));
    EXPECT_EQ(list.Count(), 3);
}

TEST(AlbumList, AddSetsOrderAndImageAndKeepsTheOtherFields) {
    CAlbumList list;
    ST_PERLISTRECORD tpl = Named(QStringLiteral("x"), 9);
    tpl.strKey = QStringLiteral("key");
    tpl.strCover = QStringLiteral("cover");
    tpl.strExtra = QStringLiteral("extra");
    tpl.nCount = 12;
    tpl.nFlags = 4;
    tpl.nNumber = 5;
    // 77 and 3 are values that Add must overwrite, with the position 1 and with -1, as checked
    // below.
    tpl.nOrder = 77;
    tpl.nImage = 3;
    list.Add(Named(QStringLiteral("first")));
    // Add returns the new count, not the index: 2 here, with the album at index 1.
    EXPECT_EQ(list.Add(tpl), 2);
    const ST_PERLISTRECORD* r = list.GetAlbum(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->strKey, QStringLiteral("key"));
    EXPECT_EQ(r->strCover, QStringLiteral("cover"));
    EXPECT_EQ(r->strExtra, QStringLiteral("extra"));
    EXPECT_EQ(r->nCount, 12);
    EXPECT_EQ(r->nFlags, 4);
    EXPECT_EQ(r->nScore, 9u);
    EXPECT_EQ(r->nNumber, 5);
    EXPECT_EQ(r->nOrder, 1);
    EXPECT_EQ(r->nImage, -1);
    EXPECT_EQ(list.GetAlbum(2), nullptr);
    EXPECT_EQ(list.GetAlbum(-1), nullptr);

    // Clearing removes the records but leaves the selection, so a caller that wants it reset has
    // to do that itself.
    list.nSelected = 2;
    list.ClearAlbums();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.nSelected, 2);
}

TEST(AlbumList, ScoresCompareUnsignedAndOrderRestoresInsertion) {
    CAlbumList list;
    list.Add(Named(QStringLiteral("small"), 1));
    list.Add(Named(QStringLiteral("huge"), 0x80000000u)); // negative if compared signed
    list.Add(Named(QStringLiteral("middle"), 50));

    // true sorts from the highest score down. Read as signed, 0x80000000 would be -2147483648 and
    // "huge" would come last.
    list.SortAlbumsByScore(true);
    EXPECT_EQ(Names(list),
              (QStringList{QStringLiteral("huge"), QStringLiteral("middle"), QStringLiteral("small")}));
    list.SortAlbumsByScore(false);
    EXPECT_EQ(Names(list),
              (QStringList{QStringLiteral("small"), QStringLiteral("middle"), QStringLiteral("huge")}));
    list.SortAlbumsByOrder();
    EXPECT_EQ(Names(list),
              (QStringList{QStringLiteral("small"), QStringLiteral("huge"), QStringLiteral("middle")}));
}

TEST(AlbumTexts, RemarkAndCount) {
    // The lowest set bit of 1, 2 and 4 decides the text: 3 gives the text of 1, and 6 the text of
    // 2. With the top bit set the remaining 31 bits are printed in decimal, padded to eight digits
    // but not cut: 5 gives "00000005", and 123456789 keeps its nine digits.
    const struct {
        int32_t flags;
        const char* text;
    } remarks[] = {
        {0, ""},
        {1, "加密相册"},
        {2, "私密相册"},
        {3, "加密相册"},
        {6, "私密相册"},
        {4, "好友可见"},
        {8, ""},
        {int32_t(0x80000005u), "00000005"},
        {int32_t(0x80000003u), "00000003"},
        {int32_t(0xFFFFFFFFu), "2147483647"},
        {int32_t(0x80000000u) | 123456789, "123456789"},
    };
    for (const auto& r : remarks)
        EXPECT_EQ(RemarkText(r.flags), QString::fromUtf8(r.text)) << r.flags;

    EXPECT_EQ(CountText(-1), QStringLiteral("未知"));
    EXPECT_EQ(CountText(0), QStringLiteral("0"));
    EXPECT_EQ(CountText(2147483647), QStringLiteral("2147483647"));
}

TEST(AddAlbum, ShowsTheRowOfTheNewAlbum) {
    HeadlessView view;
    CCorvaneDlg dlg(&view);
    dlg.SetupGrid();
    EXPECT_EQ(AddAlbum(&dlg.GetEngine(), Named(QStringLiteral("a"))), 1);
    ST_PERLISTRECORD second = Named(QStringLiteral("a"));
    second.nCount = -1;
    second.nFlags = 1;
    EXPECT_EQ(AddAlbum(&dlg.GetEngine(), second), 2);
    // List layout: a header row, then one row per album.
    ASSERT_EQ(dlg.grid.GetRowCount(), 3);
    EXPECT_EQ(dlg.grid.GetItemText(2, 1), QStringLiteral("1 a"));
    EXPECT_EQ(dlg.grid.GetItemText(2, 2), QStringLiteral("未知"));
    EXPECT_EQ(dlg.grid.GetItemText(2, 3), QStringLiteral("加密相册"));
}

} // namespace
