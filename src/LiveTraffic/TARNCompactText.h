#pragma once

// A short text kept inside the object that owns it: up to 15 UTF-8 bytes in place (every
// registration, callsign, flight number, squawk, type code and most routes), a longer one in
// one heap copy, and a null state apart from the empty text. A row's field is compared with
// it byte for byte where it already sits in the marker's memory, and a marker holding a
// thousand of them costs no allocation for any of them.

#include <QString>

#include <cstdint>
#include <cstring>
#include <string_view>

class TARNCompactText {
public:
    TARNCompactText() = default;
    explicit TARNCompactText(std::string_view utf8) { assign(utf8); }
    TARNCompactText(const TARNCompactText& other) { assign(other.view(), other.isNull()); }
    TARNCompactText& operator=(const TARNCompactText& other)
    {
        if (this != &other)
            assign(other.view(), other.isNull());
        return *this;
    }
    ~TARNCompactText() { release(); }

    // A view whose data() is null stands for a null text.
    void assign(std::string_view utf8) { assign(utf8, utf8.data() == nullptr); }
    void assign(const QString& text)
    {
        if (text.isNull()) {
            assign(std::string_view(), true);
            return;
        }
        const QByteArray utf8 = text.toUtf8();
        assign(std::string_view(utf8.constData(), size_t(utf8.size())), false);
    }

    [[nodiscard]] bool isNull() const { return m_tag == kNull; }
    [[nodiscard]] std::string_view view() const
    {
        if (m_tag == kHeap)
            return {heapData(), heapSize()};
        if (m_tag == kNull)
            return {};
        return {m_bytes, m_tag};
    }
    // Equal to a row's field: both null, or both texts with the same bytes.
    [[nodiscard]] bool equals(std::string_view utf8) const
    {
        if (!utf8.data())
            return isNull();
        if (isNull())
            return false;
        const std::string_view own = view();
        return own.size() == utf8.size() && std::memcmp(own.data(), utf8.data(), own.size()) == 0;
    }
    [[nodiscard]] QString toQString() const
    {
        if (isNull())
            return {};
        const std::string_view own = view();
        if (own.empty())
            return QStringLiteral("");
        return QString::fromUtf8(own.data(), qsizetype(own.size()));
    }

private:
    static constexpr uint8_t kInlineCapacity = 15;
    static constexpr uint8_t kHeap = 0xFE;
    static constexpr uint8_t kNull = 0xFF;

    void release()
    {
        if (m_tag == kHeap)
            delete[] heapData();
        m_tag = kNull;
    }

    void assign(std::string_view utf8, bool null)
    {
        if (null) {
            release();
            return;
        }
        if (utf8.size() <= kInlineCapacity) {
            // The bytes may be this text's own (a self copy goes through operator= above).
            char copy[kInlineCapacity];
            std::memcpy(copy, utf8.data(), utf8.size());
            release();
            std::memcpy(m_bytes, copy, utf8.size());
            m_tag = uint8_t(utf8.size());
            return;
        }
        auto* data = new char[utf8.size()];
        std::memcpy(data, utf8.data(), utf8.size());
        release();
        const auto size = uint32_t(utf8.size());
        std::memcpy(m_bytes, &data, sizeof data);
        std::memcpy(m_bytes + sizeof data, &size, sizeof size);
        m_tag = kHeap;
    }

    // A longer text keeps its heap copy's address and size in the first twelve bytes.
    [[nodiscard]] char* heapData() const
    {
        char* data = nullptr;
        std::memcpy(&data, m_bytes, sizeof data);
        return data;
    }
    [[nodiscard]] uint32_t heapSize() const
    {
        uint32_t size = 0;
        std::memcpy(&size, m_bytes + sizeof(char*), sizeof size);
        return size;
    }

    alignas(8) char m_bytes[kInlineCapacity] = {};
    uint8_t m_tag = kNull; // 0-15: inline length
};
static_assert(sizeof(TARNCompactText) == 16);
