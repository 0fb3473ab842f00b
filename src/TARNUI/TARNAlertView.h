#pragma once

#include <Platform/UI/AlertView.h>

#include <QVariant>

// An alert that carries one value back to its delegate, which reads it in its button callback
// to learn what the alert was about (the aircraft and time a playback alert concerns).
class TARNAlertView : public sv::AlertView {
    Q_OBJECT
public:
    using sv::AlertView::AlertView;

    [[nodiscard]] QVariant userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariant& userInfo) { m_userInfo = userInfo; }

private:
    QVariant m_userInfo;
};
