// The text operations the adapters cut page values with.
// Each table row is one edge case of the Part; the row name says what it guards.

#include "web/StringCtrl.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <ctime>
#include <ostream>

// Readable QString values in failure messages.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

QByteArray B(const char* bytes, qsizetype count)
{
    return QByteArray(bytes, count);
}

// ---------------------------------------------------------------- GetBetween

struct GetBetweenCase {
    const char* name;
    const char16_t* text;
    const char16_t* start;
    const char16_t* end;
    unsigned flags;
    const char16_t* value;
    const char16_t* textAfter;
};

const GetBetweenCase kGetBetweenCases[] = {
    {"consuming call keeps the text from the value on", u"a[1]b[2]", u"[", u"]", GB_CONSUME,
     u"1", u"1]b[2]"},
    {"second consuming call finds the next start marker", u"1]b[2]", u"[", u"]", GB_CONSUME,
     u"2", u"2]"},
    {"non-consuming call leaves the text", u"a[1]b[2]", u"[", u"]", 0, u"1", u"a[1]b[2]"},
    {"end marker before the start marker is not used", u"x]a[1]", u"[", u"]", 0, u"1",
     u"x]a[1]"},
    {"multi-unit markers", u"<a href=\"u1\"><a href=\"u2\">", u"href=\"", u"\"", GB_CONSUME,
     u"u1", u"u1\"><a href=\"u2\">"},
    {"adjacent markers give an empty value but still consume", u"z[]x]", u"[", u"]",
     GB_CONSUME, u"", u"]x]"},
    {"missing end marker gives an empty value", u"a[1", u"[", u"]", 0, u"", u"a[1"},
    {"missing end marker still consumes", u"a[1", u"[", u"]", GB_CONSUME, u"", u"1"},
    {"missing end marker with TOEND gives the rest", u"a[1", u"[", u"]", GB_TOEND, u"1",
     u"a[1"},
    {"TOEND and CONSUME without end marker", u"a[12", u"[", u"]", GB_TOEND | GB_CONSUME,
     u"12", u"12"},
    {"a found end marker overrides TOEND", u"a[1]2", u"[", u"]", GB_TOEND, u"1", u"a[1]2"},
    {"start marker at the very end", u"ab[", u"[", u"]", GB_TOEND | GB_CONSUME, u"", u""},
    {"missing start marker leaves the text even when consuming", u"a1]b", u"[", u"]",
     GB_CONSUME, u"", u"a1]b"},
    {"missing start marker with TOEND gives nothing", u"a1]b", u"[", u"]",
     GB_TOEND | GB_CONSUME, u"", u"a1]b"},
    {"search is case-sensitive", u"X<b>1</b>", u"<B>", u"</B>", GB_CONSUME, u"", u"X<b>1</b>"},
    {"surrogate pairs are ordinary units", u"\U0001F600[\U0001F601]", u"[", u"]", GB_CONSUME,
     u"\U0001F601", u"\U0001F601]"},
    {"empty text", u"", u"[", u"]", GB_CONSUME | GB_TOEND, u"", u""},
};

TEST(StringCtrlGetBetween, PartEdgeCases)
{
    for (const auto& c : kGetBetweenCases) {
        SCOPED_TRACE(c.name);
        QString text = S(c.text);
        EXPECT_EQ(GetBetween(text, S(c.start), S(c.end), c.flags), S(c.value));
        EXPECT_EQ(text, S(c.textAfter));
    }
}

TEST(StringCtrlGetBetween, ConsumingWalkVisitsEveryItemOnce)
{
    QString page = S(u"<ul><li id=\"1\">a</li><li id=\"22\">b</li><li id=\"333\">c</li></ul>");
    QStringList ids;
    QStringList names;
    for (;;) {
        const QString id = GetBetween(page, S(u"id=\""), S(u"\""), GB_CONSUME);
        if (id.isEmpty())
            break;
        ids << id;
        // The caller's text now starts with the value, so the next marker
        // found is the one belonging to this item.
        names << GetBetween(page, S(u">"), S(u"<"), GB_CONSUME);
    }
    EXPECT_EQ(ids, QStringList({"1", "22", "333"}));
    EXPECT_EQ(names, QStringList({"a", "b", "c"}));
}

TEST(StringCtrlGetBetween, ConsumingDoesNotChangeOtherCopiesOfTheText)
{
    const QString page = S(u"a[1]b[2]");
    QString walk = page; // shares the page's buffer
    EXPECT_EQ(GetBetween(walk, S(u"["), S(u"]"), GB_CONSUME), S(u"1"));
    EXPECT_EQ(GetBetween(walk, S(u"["), S(u"]"), GB_CONSUME), S(u"2"));
    EXPECT_EQ(page, S(u"a[1]b[2]"));
    EXPECT_EQ(walk, S(u"2]"));

    // A text on read-only literal data is shortened too.
    QString literal = QStringLiteral("x<1>y");
    EXPECT_EQ(GetBetween(literal, S(u"<"), S(u">"), GB_CONSUME), S(u"1"));
    EXPECT_EQ(literal, S(u"1>y"));
    QString skipped = QStringLiteral("x<1>y");
    EXPECT_EQ(SkipPast(S(u">"), true, skipped), 3);
    EXPECT_EQ(skipped, S(u"y"));

    // The value must stay valid after the text it came from is consumed and changed.
    QString text = S(u"<x>value</x><x>other</x>");
    const QString first = GetBetween(text, S(u"<x>"), S(u"</x>"), GB_CONSUME);
    GetBetween(text, S(u"<x>"), S(u"</x>"), GB_CONSUME);
    text.append(S(u"tail"));
    text[0] = u'#';
    EXPECT_EQ(first, S(u"value"));
}

// ------------------------------------------------------ SkipPast, CutAt, LeftOf

struct SkipPastCase {
    const char* name;
    const char16_t* marker;
    bool dropMarker;
    const char16_t* text;
    qsizetype position;
    const char16_t* textAfter;
};

const SkipPastCase kSkipPastCases[] = {
    {"keeps the marker", u"b", false, u"aabcb", 2, u"bcb"},
    {"drops the marker", u"b", true, u"aabcb", 2, u"cb"},
    {"drops a multi-unit marker", u"bc", true, u"aabcb", 2, u"b"},
    {"marker at the start, kept", u"a", false, u"abc", 0, u"abc"},
    {"marker at the end, dropped", u"c", true, u"abc", 2, u""},
    {"missing marker leaves the text", u"z", true, u"abc", -1, u"abc"},
    {"position counts UTF-16 units", u"x", true, u"\U0001F600x1", 2, u"1"},
};

TEST(StringCtrlSkipPast, PartEdgeCases)
{
    for (const auto& c : kSkipPastCases) {
        SCOPED_TRACE(c.name);
        QString text = S(c.text);
        EXPECT_EQ(SkipPast(S(c.marker), c.dropMarker, text), c.position);
        EXPECT_EQ(text, S(c.textAfter));
    }
}

struct CutAtCase {
    const char* name;
    const char16_t* marker;
    const char16_t* text;
    qsizetype position;
    const char16_t* textAfter;
    const char16_t* leftOf;
};

const CutAtCase kCutAtCases[] = {
    {"first occurrence", u"b", u"aabcb", 2, u"aa", u"aa"},
    {"multi-unit marker", u"</t>", u"name</t>x</t>", 4, u"name", u"name"},
    {"marker at the start", u"a", u"abc", 0, u"", u""},
    {"missing marker: CutAt keeps the text, LeftOf gives nothing", u"z", u"abc", -1, u"abc",
     u""},
    {"position counts UTF-16 units", u"|", u"\U0001F600|x", 2, u"\U0001F600", u"\U0001F600"},
};

TEST(StringCtrlCutAtLeftOf, PartEdgeCases)
{
    for (const auto& c : kCutAtCases) {
        SCOPED_TRACE(c.name);
        const QString original = S(c.text);
        EXPECT_EQ(LeftOf(original, S(c.marker)), S(c.leftOf));
        EXPECT_EQ(original, S(c.text));
        QString text = original;
        EXPECT_EQ(CutAt(S(c.marker), text), c.position);
        EXPECT_EQ(text, S(c.textAfter));
    }
}

// ------------------------------------------------------- SplitToArray, CountOf

struct SplitCase {
    const char* name;
    const char16_t* text;
    const char16_t* separator;
    qsizetype separators;
    QStringList pieces;
};

const SplitCase kSplitCases[] = {
    {"pieces between separators", u"x|a|b", u"|", 2, {"x", "a", "b"}},
    {"no separator: no pieces at all", u"x", u"|", 0, {}},
    {"separators at both ends give empty pieces", u"|a|", u"|", 2, {"", "a", ""}},
    {"multi-unit separator", u"head<li>a</li><li>b</li>", u"<li>", 2,
     {"head", "a</li>", "b</li>"}},
    {"overlapping occurrences count from the left", u"aaa", u"aa", 1, {"", "a"}},
    {"back-to-back separators", u"aaaa", u"aa", 2, {"", "", ""}},
    {"case-sensitive", u"xAy", u"a", 0, {}},
    {"empty separator: no pieces", u"abc", u"", 0, {}},
    {"empty text", u"", u"|", 0, {}},
};

TEST(StringCtrlSplitToArray, PartEdgeCases)
{
    for (const auto& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        QStringList array = {"left over", "from before"};
        EXPECT_EQ(SplitToArray(array, S(c.text), S(c.separator)), c.separators);
        EXPECT_EQ(array, c.pieces);
        EXPECT_EQ(CountOf(S(c.text), S(c.separator)), c.separators);
    }
}

TEST(StringCtrlSplitToArray, ListerPiecesCarryOneItemEach)
{
    const QString page =
        S(u"<head>\"id\":9</head><div class=\"pic\">\"id\":1,</div><div class=\"pic\">\"id\":2,</div>");
    QStringList pieces;
    const qsizetype n = SplitToArray(pieces, page, S(u"<div class=\"pic\">"));
    ASSERT_EQ(n, 2);
    QStringList ids;
    for (qsizetype i = 1; i <= n; ++i) {
        QString piece = pieces[i];
        ids << GetBetween(piece, S(u"\"id\":"), S(u","), GB_CONSUME);
    }
    EXPECT_EQ(ids, QStringList({"1", "2"}));
}

// ----------------------------------------------------------- DecodeEntities

struct TransformCase {
    const char* name;
    const char16_t* input;
    const char16_t* output;
};

const TransformCase kEntityCases[] = {
    {"all seven entities", u"&quot;&amp;&lt;&gt;&nbsp;&hellip;&#39;", u"\"&<> \u2026'"},
    {"an escaped less-than entity ends as the sign", u"&amp;lt;", u"<"},
    {"an escaped ampersand entity is decoded once", u"&amp;amp;", u"&amp;"},
    {"quot comes before amp, so an escaped quot stays an entity", u"&amp;quot;", u"&quot;"},
    {"the apostrophe reference comes after amp", u"&amp;#39;", u"'"},
    {"other entities and references stay", u"&apos;&#34;&copy;&#x27;", u"&apos;&#34;&copy;&#x27;"},
    {"entities are case-sensitive", u"&AMP;&Lt;", u"&AMP;&Lt;"},
    {"entity without semicolon stays", u"a &amp b", u"a &amp b"},
    {"text around entities is kept", u"Tom&nbsp;&amp;&nbsp;Jerry", u"Tom & Jerry"},
};

TEST(StringCtrlDecodeEntities, PartEdgeCases)
{
    for (const auto& c : kEntityCases) {
        SCOPED_TRACE(c.name);
        QString text = S(c.input);
        DecodeEntities(text);
        EXPECT_EQ(text, S(c.output));
    }
}

// ----------------------------------------------------------- UnescapeUnicode

const TransformCase kUnescapeCases[] = {
    {"two escapes between plain text", u"A\\u4e2d\\u6587B", u"A\u4e2d\u6587B"},
    {"a short piece loses only its escape", u"\\u12", u"12"},
    {"text without the escape is unchanged", u"plain \\n text", u"plain \\n text"},
    {"upper-case digits", u"\\u4E2D", u"\u4e2d"},
    {"units after the four digits are kept", u"\\u0041BC", u"ABC"},
    {"surrogate pair from two escapes", u"\\ud83d\\ude00!", u"\U0001F600!"},
    {"reading stops at the first non-digit and drops the four units", u"x\\u4zzzy",
     u"x\u0004y"},
    {"an escape at the end disappears", u"a\\u", u"a"},
    {"the escape is case-sensitive", u"\\U4e2d", u"\\U4e2d"},
};

TEST(StringCtrlUnescapeUnicode, PartEdgeCases)
{
    for (const auto& c : kUnescapeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnescapeUnicode(S(c.input)), S(c.output));
    }
}

// ---------------------------------------------------------------- StripTags

const TransformCase kStripCases[] = {
    {"repeated tags", u"<b>x</b><b>y</b>", u"xy"},
    {"tags with attributes", u"<a href=\"/u\">name</a><br/>!", u"name!"},
    {"no tags", u"no tags", u"no tags"},
    {"a lone less-than sign after the tags stops the loop", u"x<i>y</i> 1 < 2", u"xy 1 < 2"},
    {"an empty tag stops the loop and later tags stay", u"a<>b<i>c</i>", u"a<>b<i>c</i>"},
    {"a less-than sign without a greater-than sign", u"a<b", u"a<b"},
};

TEST(StringCtrlStripTags, PartEdgeCases)
{
    for (const auto& c : kStripCases) {
        SCOPED_TRACE(c.name);
        const QString input = S(c.input);
        EXPECT_EQ(StripTags(input), S(c.output));
        EXPECT_EQ(input, S(c.input));
    }
}

// ---------------------------------------------------------------- ReplaceList

struct ReplaceCase {
    const char* name;
    const char16_t* text;
    const char16_t* from;
    const char16_t* to;
    const char16_t* result;
};

const ReplaceCase kReplaceCases[] = {
    {"entry by entry", u"abc", u"a|b", u"1|2", u"12c"},
    {"different counts replace the whole from-text", u"abc", u"a|b", u"1", u"abc"},
    {"whole from-text found", u"xa|by", u"a|b", u"1", u"x1y"},
    {"entries apply in order", u"abc", u"a|b", u"b|c", u"ccc"},
    {"every occurrence", u"a-a-a", u"a", u"b", u"b-b-b"},
    {"empty to-entry deletes", u"a1b1", u"1|b", u"|", u"a"},
    {"empty from-entry replaces nothing", u"abc", u"|b", u"1|2", u"a2c"},
    {"empty from-text replaces nothing", u"abc", u"", u"x", u"abc"},
    {"empty from-text with different counts", u"abc", u"", u"|", u"abc"},
    {"case-sensitive", u"ABC", u"a|b", u"1|2", u"ABC"},
};

TEST(StringCtrlReplaceList, PartEdgeCases)
{
    for (const auto& c : kReplaceCases) {
        SCOPED_TRACE(c.name);
        QString text = S(c.text);
        ReplaceList(text, S(c.from), S(c.to));
        EXPECT_EQ(text, S(c.result));
    }
}

// --------------------------------------------------------------- Code pages

TEST(StringCtrlCodePages, GbkRoundTrip)
{
    const QString chinese = S(u"\u4e2d\u6587 ab");
    const QByteArray gbk("\xd6\xd0\xce\xc4 ab");
    EXPECT_EQ(ToGbk(chinese), gbk);
    EXPECT_EQ(FromCodePage(gbk, 936), chinese);
    EXPECT_EQ(FromCodePage(ToGbk(S(u"\u76f8\u518c\u2026")), 936), S(u"\u76f8\u518c\u2026"));
    // Code page 936 has the euro sign at 0x80.
    EXPECT_EQ(ToGbk(S(u"\u20ac")), QByteArray("\x80"));
    EXPECT_EQ(FromCodePage(QByteArray("\x80"), 936), S(u"\u20ac"));
}

TEST(StringCtrlCodePages, ToGbkMarksCharactersWithoutCode)
{
    EXPECT_EQ(ToGbk(S(u"a\U0001F600b")), QByteArray("a?b"));
    // A lone high surrogate at the end is not dropped.
    EXPECT_EQ(ToGbk(S(u"a") + QChar(0xd83d)), QByteArray("a?"));
    EXPECT_EQ(ToGbk(QString()), QByteArray());
}

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    int codePage;
    const char16_t* text;
};

TEST(StringCtrlCodePages, FromCodePage)
{
    const DecodeCase cases[] = {
        {"UTF-8", QByteArray("\xe4\xb8\xad\xc3\xa9"), 65001, u"\u4e2d\u00e9"},
        {"invalid UTF-8 byte", QByteArray("a\xff" "b"), 65001, u"a\ufffdb"},
        {"invalid GBK trail byte", QByteArray("\x81\x30"), 936, u"\ufffd0"},
        {"GBK lead byte at the end", QByteArray("a\xd6"), 936, u"a\ufffd"},
        {"UTF-8 sequence cut at the end", QByteArray("a\xe4\xb8"), 65001, u"a\ufffd"},
        {"ends at the first NUL (UTF-8)", B("ab\0cd", 5), 65001, u"ab"},
        {"ends at the first NUL (GBK)", B("\xd6\xd0\0\xce\xc4", 5), 936, u"\u4e2d"},
        {"no bytes", QByteArray(), 65001, u""},
        {"unknown code page fails to an empty text", QByteArray("abc"), 1252, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FromCodePage(c.bytes, c.codePage), S(c.text));
    }
    // Only `count` bytes are read.
    EXPECT_EQ(FromCodePage("abcdef", 3, 65001), S(u"abc"));
}

// ------------------------------------------------------------- UrlDecodeUtf8

const TransformCase kUrlCases[] = {
    {"UTF-8 percent escapes", u"%E4%B8%AD%E6%96%87", u"\u4e2d\u6587"},
    {"lower-case hexadecimal digits", u"%e4%b8%ad", u"\u4e2d"},
    {"plus stays plus, other bytes are copied", u"a+b%20c", u"a+b c"},
    {"stops at a percent sign with one digit", u"ab%2", u"ab"},
    {"stops at a percent sign without digits and drops the rest", u"ab%zz%41", u"ab"},
    {"a decoded NUL ends the text", u"x%00y", u"x"},
    {"no escapes", u"plain", u"plain"},
};

TEST(StringCtrlUrlDecodeUtf8, PartEdgeCases)
{
    for (const auto& c : kUrlCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UrlDecodeUtf8(S(c.input)), S(c.output));
    }
}

TEST(StringCtrlUrlDecodeUtf8, DecodesInputLongerThan1024Bytes)
{
    QString escaped;
    QString expected;
    for (int i = 0; i < 400; ++i) { // 3600 input bytes, 1200 decoded bytes
        escaped += S(u"%E4%B8%AD");
        expected += S(u"\u4e2d");
    }
    escaped += S(u"end");
    expected += S(u"end");
    EXPECT_EQ(UrlDecodeUtf8(escaped), expected);
}

// ------------------------------------------------------------------- QzoneGtk

TEST(StringCtrlQzoneGtk, KnownValues)
{
    EXPECT_EQ(QzoneGtk(QString()), 5381u);
    EXPECT_EQ(QzoneGtk(S(u"abc")), 193485963u);
    // UTF-16 units, not UTF-8 bytes: 5381 * 33 + 0x4e2d.
    EXPECT_EQ(QzoneGtk(S(u"\u4e2d")), 197586u);
    // A skey-like text long enough to wrap around 32 bits and set the top bit.
    EXPECT_EQ(QzoneGtk(S(u"@abcDEF0123")), 1479188032u); // hash 0xd82a9e40
}

// ------------------------------------------------------------ MakeRandomToken

TEST(StringCtrlMakeRandomToken, FormatAndSameSecond)
{
    const QRegularExpression format(QStringLiteral("^(0\\.\\d{16}|1\\.0{16})\\n$"));
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const QString first = MakeRandomToken();
        const QString second = MakeRandomToken();
        const std::time_t after = std::time(nullptr);
        EXPECT_TRUE(format.match(first).hasMatch()) << first.toStdString();
        if (before == after) {
            EXPECT_EQ(first, second);
            return;
        }
    }
    ADD_FAILURE() << "the clock changed seconds during every attempt";
}

} // namespace
