#pragma once

#include <QObject>
#include <QPointer>

namespace sv {

// A delegate held without ownership. When the delegate is a QObject (screens are), it reads
// as null once that object is gone, so a control or screen that outlives its delegate never
// calls into freed memory; a delegate that is no QObject is held as a plain pointer.
template <typename T> class WeakDelegate {
public:
    WeakDelegate() = default;
    WeakDelegate(T* delegate) { *this = delegate; } // NOLINT: reads as the pointer it holds

    WeakDelegate& operator=(T* delegate)
    {
        m_delegate = delegate;
        m_object = dynamic_cast<QObject*>(delegate);
        m_isObject = m_object != nullptr;
        return *this;
    }

    [[nodiscard]] T* get() const { return m_isObject && !m_object ? nullptr : m_delegate; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* m_delegate = nullptr;
    QPointer<QObject> m_object;
    bool m_isObject = false;
};

} // namespace sv
