#pragma once
// The sample service's routes: which answer each host and path-and-query gets, read from the
// routes.tsv of every service folder (see SampleService.h for its format) or set in code, and
// the reply a request gets from its answer: the login-only rule and the sample file, read at
// request time.

#include "samplesites/SampleService.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

namespace SampleRoutes {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct Answer {
    QString file;    // sample file to read at request time, or
    QByteArray body; // a body given in code
    bool fromFile = false;
    QByteArray contentType;
    HeaderList headers;
    // Login-only answers: the request must carry this header holding this text, else it
    // gets otherwiseFile (or 403 when that is empty).
    QByteArray neededHeader;
    QByteArray neededText;
    QString otherwiseFile;
};

// Whether the text matches a pattern in which every '*' stands for any run of characters.
bool MatchesWildcards(const QString& pattern, const QString& text);

// Answers and behaviours by host and path-and-query: exact entries first, then the prefix
// entry (a pattern that ends in '*') or wildcard entry (a '*' elsewhere, for addresses that
// carry a random token before the parts that matter) with the most fixed characters.
template <class T> class AddressTable {
public:
    void Set(const QString& host, const QString& pattern, const T& value) {
        const QString h = host.toLower();
        if (pattern.chopped(1).contains(QLatin1Char('*')))
            m_wildcard[h][pattern] = value;
        else if (pattern.endsWith(QLatin1Char('*')))
            m_prefix[h][pattern.chopped(1)] = value;
        else
            m_exact[h][pattern] = value;
    }
    std::optional<T> Find(const QString& host, const QString& pathAndQuery) const {
        const QString h = host.toLower();
        const auto exact = m_exact.constFind(h);
        if (exact != m_exact.cend()) {
            const auto it = exact->constFind(pathAndQuery);
            if (it != exact->cend()) return *it;
        }
        const T* best = nullptr;
        qsizetype bestLength = -1;
        const auto prefixes = m_prefix.constFind(h);
        if (prefixes != m_prefix.cend()) {
            for (auto it = prefixes->cbegin(); it != prefixes->cend(); ++it) {
                if (pathAndQuery.startsWith(it.key()) && it.key().size() > bestLength) {
                    best = &it.value();
                    bestLength = it.key().size();
                }
            }
        }
        const auto wildcards = m_wildcard.constFind(h);
        if (wildcards != m_wildcard.cend()) {
            for (auto it = wildcards->cbegin(); it != wildcards->cend(); ++it) {
                const qsizetype fixed = it.key().size() - it.key().count(QLatin1Char('*'));
                if (fixed > bestLength && MatchesWildcards(it.key(), pathAndQuery)) {
                    best = &it.value();
                    bestLength = fixed;
                }
            }
        }
        return best ? std::optional<T>(*best) : std::nullopt;
    }
    void Clear() {
        m_exact.clear();
        m_prefix.clear();
        m_wildcard.clear();
    }

private:
    QHash<QString, QHash<QString, T>> m_exact;
    QHash<QString, QMap<QString, T>> m_prefix;
    QHash<QString, QMap<QString, T>> m_wildcard;
};

// The content type a sample file is sent with when its route names none.
QByteArray ContentTypeFor(const QString& file);

// Reads the routes.tsv of one service folder into the table (a missing file adds nothing; a
// line without host, path and file is skipped with a warning).
void LoadFolder(const QString& serviceFolder, AddressTable<Answer>& answers);

// What a request is answered before any fault of the plan is applied.
struct Reply {
    int status = 200;
    QByteArray contentType = "text/html";
    HeaderList headers;
    QByteArray body;
};
// The reply for a request whose route found `answer` (none: 404).
Reply ReplyFor(std::optional<Answer> answer, const SampleRequest& request);

} // namespace SampleRoutes
