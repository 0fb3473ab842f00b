#pragma once

// The aircraft of the marker collection by hex address, as a reply looks them up: one flat
// open-addressing table whose keys are the address's bytes packed into one word, so that a
// row finds its marker with one hash of an integer and no text comparison. Addresses that do
// not pack (longer than seven bytes, or not ASCII) go to a small side table.
//
// Not thread-safe: the marker collection keeps it on its collection queue.

#include <LiveTraffic/TARNAnnotation.h>

#include <QHash>
#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

class TARNHexIndex {
public:
    [[nodiscard]] TARNAnnotation* find(std::string_view hex) const;
    [[nodiscard]] TARNAnnotation* find(const QString& hex) const;
    // Asks the processor to fetch the address's first slot ahead of a find(): a reply's rows
    // are looked up one after another, each slot a likely cache miss in a table of a megabyte.
    void prefetch(std::string_view hex) const;
    // Stores the marker under the address, replacing what was there.
    void insert(const QString& hex, TARNAnnotation* marker);
    void remove(const QString& hex);
    void clear();
    [[nodiscard]] size_t size() const { return m_count + size_t(m_others.size()); }

    // Visits every marker; the `prefetchBytes` from `prefetchFrom` of each visited marker (its
    // start and shared-pointer counts when prefetchFrom is 0) are fetched a few markers ahead of
    // the block.
    template <typename F> void forEach(F&& block, size_t prefetchBytes = 0, size_t prefetchFrom = 0) const
    {
        constexpr size_t kAhead = 8;
        const size_t count = m_slots.size();
        for (size_t i = 0; i < count; ++i) {
            if (prefetchBytes && i + kAhead < count && m_slots[i + kAhead].key) {
                if (prefetchFrom)
                    prefetchMarkerPart(m_slots[i + kAhead].marker, prefetchFrom, prefetchBytes);
                else
                    prefetchMarker(m_slots[i + kAhead].marker, prefetchBytes);
            }
            if (m_slots[i].key)
                block(m_slots[i].marker);
        }
        for (TARNAnnotation* marker : m_others)
            block(marker);
    }

private:
    struct Slot {
        uint64_t key = 0; // 0: empty
        TARNAnnotation* marker = nullptr;
    };

    [[nodiscard]] size_t slotOf(uint64_t key) const;
    void grow();

    std::vector<Slot> m_slots; // power-of-two size, at most seven eighths full
    size_t m_count = 0;
    QHash<QString, TARNAnnotation*> m_others;
};
