#include <LiveTraffic/TARNHexIndex.h>

namespace {

// Up to seven ASCII bytes and their count in the top byte; 0 when the text does not pack.
// The count keeps "A" and "A\0" apart, and no packed key is 0.
uint64_t packed(std::string_view text)
{
    if (text.empty() || text.size() > 7)
        return 0;
    uint64_t key = uint64_t(text.size()) << 56;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80)
            return 0;
        key |= uint64_t(byte) << (8 * i);
    }
    return key;
}

uint64_t packed(const QString& text)
{
    if (text.isEmpty() || text.size() > 7)
        return 0;
    uint64_t key = uint64_t(text.size()) << 56;
    const QChar* chars = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= 0x80)
            return 0;
        key |= uint64_t(c) << (8 * i);
    }
    return key;
}

size_t hashOf(uint64_t key)
{
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return size_t(key);
}

} // namespace

size_t TARNHexIndex::slotOf(uint64_t key) const
{
    const size_t mask = m_slots.size() - 1;
    size_t i = hashOf(key) & mask;
    while (m_slots[i].key && m_slots[i].key != key)
        i = (i + 1) & mask;
    return i;
}

TARNAnnotation* TARNHexIndex::find(std::string_view hex) const
{
    if (const uint64_t key = packed(hex)) {
        if (m_slots.empty())
            return nullptr;
        return m_slots[slotOf(key)].marker;
    }
    if (m_others.isEmpty())
        return nullptr;
    return m_others.value(QString::fromUtf8(hex.data(), qsizetype(hex.size())), nullptr);
}

void TARNHexIndex::prefetch(std::string_view hex) const
{
    const uint64_t key = packed(hex);
    if (key && !m_slots.empty())
        __builtin_prefetch(&m_slots[hashOf(key) & (m_slots.size() - 1)]);
}

TARNAnnotation* TARNHexIndex::find(const QString& hex) const
{
    if (const uint64_t key = packed(hex)) {
        if (m_slots.empty())
            return nullptr;
        return m_slots[slotOf(key)].marker;
    }
    return m_others.value(hex, nullptr);
}

void TARNHexIndex::insert(const QString& hex, TARNAnnotation* marker)
{
    const uint64_t key = packed(hex);
    if (!key) {
        m_others.insert(hex, marker);
        return;
    }
    // Up to seven in eight slots in use: backward-shift removal leaves no tombstones, so a found
    // address takes under five probes on average even at the fullest (neighbouring slots, four
    // to a cache line), and the table costs 18-37 bytes an aircraft rather than 32-64.
    if ((m_count + 1) * 8 > m_slots.size() * 7)
        grow();
    Slot& slot = m_slots[slotOf(key)];
    if (!slot.key) {
        slot.key = key;
        ++m_count;
    }
    slot.marker = marker;
}

void TARNHexIndex::remove(const QString& hex)
{
    const uint64_t key = packed(hex);
    if (!key) {
        m_others.remove(hex);
        return;
    }
    if (m_slots.empty())
        return;
    const size_t mask = m_slots.size() - 1;
    size_t hole = slotOf(key);
    if (!m_slots[hole].key)
        return;
    // Backward-shift deletion: later entries of the probe run move up, so no tombstones.
    m_slots[hole] = Slot {};
    --m_count;
    for (size_t i = (hole + 1) & mask; m_slots[i].key; i = (i + 1) & mask) {
        const size_t home = hashOf(m_slots[i].key) & mask;
        // The entry may fill the hole unless its home lies cyclically in (hole, i].
        const bool homeBetween = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (homeBetween)
            continue;
        m_slots[hole] = m_slots[i];
        m_slots[i] = Slot {};
        hole = i;
    }
}

void TARNHexIndex::clear()
{
    m_slots.clear();
    m_count = 0;
    m_others.clear();
}

void TARNHexIndex::grow()
{
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(old.empty() ? 1024 : old.size() * 2, Slot {});
    for (const Slot& slot : old) {
        if (slot.key)
            m_slots[slotOf(slot.key)] = slot;
    }
}
