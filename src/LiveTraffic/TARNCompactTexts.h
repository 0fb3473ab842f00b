#pragma once

// A fixed set of short texts kept inside the object that owns them, one after another in one
// block: an aircraft's hex address, registration, callsign, flight number, squawk and route
// together take 25-40 UTF-8 bytes, so they sit in place in 48 bytes with their lengths. A set
// that does not fit (a long route, long texts from an odd feed) moves whole into one heap
// copy. Each text has a null state apart from the empty text. A row's field is compared with
// the stored one byte for byte where it already sits in the owner's memory, and an owner
// holding a thousand of them costs no allocation for any of them.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

template <size_t N, size_t Bytes> class TARNCompactTexts {
    static_assert(N > 0 && N + 1 + sizeof(void*) <= Bytes);

public:
    TARNCompactTexts() { std::memset(m_length, kNull, N); }
    TARNCompactTexts(const TARNCompactTexts&) = delete;
    TARNCompactTexts& operator=(const TARNCompactTexts&) = delete;
    ~TARNCompactTexts() { release(); }

    [[nodiscard]] bool isNull(size_t i) const
    {
        return m_spilled ? spill()->length[i] == kSpilledNull : m_length[i] == kNull;
    }
    // A null text gives a view whose data() is null.
    [[nodiscard]] std::string_view view(size_t i) const
    {
        if (m_spilled) {
            const Spill* s = spill();
            if (s->length[i] == kSpilledNull)
                return {};
            size_t at = 0;
            for (size_t j = 0; j < i; ++j)
                at += s->length[j] == kSpilledNull ? 0 : s->length[j];
            return { s->bytes() + at, s->length[i] };
        }
        if (m_length[i] == kNull)
            return {};
        size_t at = 0;
        for (size_t j = 0; j < i; ++j)
            at += m_length[j] == kNull ? 0 : m_length[j];
        return { m_bytes + at, m_length[i] };
    }
    // Equal to a row's field: both null, or both texts with the same bytes.
    [[nodiscard]] bool equals(size_t i, std::string_view utf8) const
    {
        const std::string_view own = view(i);
        if (!utf8.data() || !own.data())
            return !utf8.data() && !own.data();
        return own.size() == utf8.size() && std::memcmp(own.data(), utf8.data(), own.size()) == 0;
    }
    [[nodiscard]] QString toQString(size_t i) const
    {
        const std::string_view own = view(i);
        if (!own.data())
            return {};
        if (own.empty())
            return QStringLiteral("");
        return QString::fromUtf8(own.data(), qsizetype(own.size()));
    }

    // Replaces every text at once (a view whose data() is null stores a null text). The views
    // may point into this set's own bytes.
    void assign(const std::string_view (&texts)[N]) { store(texts); }
    // Replaces one text and keeps the others.
    void assign(size_t i, std::string_view utf8)
    {
        std::string_view texts[N];
        for (size_t j = 0; j < N; ++j)
            texts[j] = j == i ? utf8 : view(j);
        store(texts);
    }
    void assign(size_t i, const QString& text)
    {
        if (text.isNull()) {
            assign(i, std::string_view());
            return;
        }
        const QByteArray utf8 = text.toUtf8();
        assign(i, std::string_view(utf8.constData(), size_t(utf8.size())));
    }

private:
    static constexpr size_t kInlineCapacity = Bytes - N - 1;
    static constexpr uint8_t kNull = 0xFF;
    static constexpr uint32_t kSpilledNull = 0xFFFFFFFF;

    // The heap copy of a set that does not fit: the lengths, then the texts one after another.
    struct Spill {
        uint32_t length[N];
        [[nodiscard]] const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
        [[nodiscard]] char* bytes() { return reinterpret_cast<char*>(this + 1); }
    };

    [[nodiscard]] Spill* spill() const
    {
        Spill* s = nullptr;
        std::memcpy(&s, m_bytes, sizeof s);
        return s;
    }

    void release()
    {
        if (m_spilled) {
            Spill* s = spill();
            s->~Spill();
            ::operator delete(static_cast<void*>(s));
        }
        m_spilled = 0;
        std::memset(m_length, kNull, N);
    }

    void store(const std::string_view* texts)
    {
        size_t total = 0;
        bool fits = true;
        for (size_t i = 0; i < N; ++i) {
            total += texts[i].size();
            fits = fits && texts[i].size() < kNull;
        }
        if (fits && total <= kInlineCapacity) {
            // Put together aside first: the texts may be this set's own bytes.
            char bytes[kInlineCapacity];
            uint8_t length[N];
            size_t at = 0;
            for (size_t i = 0; i < N; ++i) {
                if (!texts[i].data()) {
                    length[i] = kNull;
                    continue;
                }
                if (!texts[i].empty())
                    std::memcpy(bytes + at, texts[i].data(), texts[i].size());
                length[i] = uint8_t(texts[i].size());
                at += texts[i].size();
            }
            release();
            std::memcpy(m_bytes, bytes, at);
            std::memcpy(m_length, length, N);
            return;
        }
        void* memory = ::operator new(sizeof(Spill) + total);
        auto* s = new (memory) Spill;
        size_t at = 0;
        for (size_t i = 0; i < N; ++i) {
            if (!texts[i].data()) {
                s->length[i] = kSpilledNull;
                continue;
            }
            if (!texts[i].empty())
                std::memcpy(s->bytes() + at, texts[i].data(), texts[i].size());
            s->length[i] = uint32_t(texts[i].size());
            at += texts[i].size();
        }
        release();
        std::memcpy(m_bytes, &s, sizeof s);
        m_spilled = 1;
    }

    uint8_t m_length[N]; // kNull: a null text (in place only)
    uint8_t m_spilled = 0;
    char m_bytes[kInlineCapacity] = {}; // the texts in place, or the address of their heap copy
};
