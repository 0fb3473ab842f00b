#pragma once

#include <Platform/UI/ActivityViewController.h>

#include <QString>

// "Add Alert" in an aircraft's share sheet: the alert editor, opened on the aircraft's hex
// code under "Hex". The activity completes only when an alert was saved.
class PlaneAlertActivity : public sv::Activity {
    Q_OBJECT
public:
    static constexpr const char* kActivityType = "com.tarnwick.addalert.activity";

    explicit PlaneAlertActivity(const QString& adshex, QObject* parent = nullptr);

    [[nodiscard]] QString adshex() const { return m_adshex; }
    void setAdshex(const QString& adshex) { m_adshex = adshex; }

    [[nodiscard]] QString activityType() const override { return QString::fromLatin1(kActivityType); }
    [[nodiscard]] QString activityTitle() const override;
    [[nodiscard]] QImage activityImage() const override;
    [[nodiscard]] bool canPerformWithActivityItems(const QVariantList& items) override;
    void prepareWithActivityItems(const QVariantList& items) override { Q_UNUSED(items); }
    [[nodiscard]] sv::ViewController* activityViewController() override;
    // The work is done in the editor.
    void performActivity() override { }

private:
    QString m_adshex;
};
