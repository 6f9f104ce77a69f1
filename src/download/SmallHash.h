#pragma once
// A hash that costs what its entries cost. Qt's QHash sets aside room for 48 entries as soon as
// it holds one (about 2 KB for a pair of texts), and a run keeps several hashes for every folder
// it writes into until it ends: in a run of thousands of albums of a few pictures each, that was
// most of the program's memory. These are the calls of QHash that the folders' records and
// claims use, over std::unordered_map, which grows with its entries.

#include <QList>
#include <QString>
#include <functional>
#include <unordered_map>

template <typename K, typename V>
class SmallHash {
    using Map = std::unordered_map<K, V>;

public:
    class const_iterator {
    public:
        const_iterator() = default;
        explicit const_iterator(typename Map::const_iterator it) : it_(it) {}
        const K& key() const { return it_->first; }
        const V& value() const { return it_->second; }
        const V& operator*() const { return it_->second; }
        const V* operator->() const { return &it_->second; }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return it_ == other.it_; }
        bool operator!=(const const_iterator& other) const { return it_ != other.it_; }

    private:
        friend class SmallHash;
        typename Map::const_iterator it_;
    };

    V value(const K& key) const {
        const auto it = map_.find(key);
        return it == map_.end() ? V() : it->second;
    }
    bool contains(const K& key) const { return map_.find(key) != map_.end(); }
    void insert(const K& key, const V& value) { map_.insert_or_assign(key, value); }
    bool remove(const K& key) { return map_.erase(key) != 0; }
    void clear() { Map().swap(map_); }
    bool isEmpty() const { return map_.empty(); }
    qsizetype size() const { return qsizetype(map_.size()); }
    QList<K> keys() const {
        QList<K> out;
        out.reserve(size());
        for (const auto& entry : map_)
            out.append(entry.first);
        return out;
    }

    const_iterator find(const K& key) const { return const_iterator(map_.find(key)); }
    const_iterator begin() const { return const_iterator(map_.cbegin()); }
    const_iterator end() const { return const_iterator(map_.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    void erase(const_iterator it) { map_.erase(it.it_); }

private:
    Map map_;
};
