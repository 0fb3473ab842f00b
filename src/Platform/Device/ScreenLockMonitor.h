#pragma once

#include <QObject>

namespace sv {

// Whether the desktop has locked the screen (or blanked it behind its screen saver), as the
// session's screen saver announces it on D-Bus ("ActiveChanged" of org.freedesktop.ScreenSaver,
// or of GNOME's org.gnome.ScreenSaver). A desktop without such a service never reports a lock.
// Main thread.
class ScreenLockMonitor : public QObject {
    Q_OBJECT
public:
    explicit ScreenLockMonitor(QObject* parent = nullptr);

    [[nodiscard]] bool isLocked() const { return m_locked; }

signals:
    void lockedChanged(bool locked);

private slots:
    void screenSaverActiveChanged(bool active);

private:
    void askCurrentState();
    void setLocked(bool locked);

    bool m_locked = false;
    bool m_heardChange = false;
};

} // namespace sv
