#pragma once

// The aircraft of the marker collection by hex address, as a reply looks them up: one flat
// open-addressing table whose keys are the address's bytes packed into one word, so that a
// row finds its marker with one hash of an integer and no text comparison. Addresses that do
// not pack (longer than seven bytes, or not ASCII) go to a small side table.
//
// Not thread-safe: the marker collection keeps it on its collection queue.

#include <QHash>
#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

class TARNAnnotation;

class TARNHexIndex {
public:
    [[nodiscard]] TARNAnnotation* find(std::string_view hex) const;
    [[nodiscard]] TARNAnnotation* find(const QString& hex) const;
    // Stores the marker under the address, replacing what was there.
    void insert(const QString& hex, TARNAnnotation* marker);
    void remove(const QString& hex);
    void clear();
    [[nodiscard]] size_t size() const { return m_count + size_t(m_others.size()); }

    template <typename F>
    void forEach(F&& block) const
    {
        for (const Slot& slot : m_slots) {
            if (slot.key)
                block(slot.marker);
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

    std::vector<Slot> m_slots; // power-of-two size, at most half full
    size_t m_count = 0;
    QHash<QString, TARNAnnotation*> m_others;
};
