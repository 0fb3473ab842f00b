#pragma once

#include <Platform/UI/ActivityViewController.h>

#include <QString>

#include <memory>
#include <optional>

class TARNAnnotation;

// The text item of the share sheet of a selected marker: a short sentence about the aircraft
// or airport, worded for the activity the user picks (one wording for Twitter, another for
// Facebook and Mail, none for the rest), naming the service's account or its web site.
class DetailActivityProvider : public sv::ActivityItemProvider {
public:
    // The marker being shared stands in for the text until the activity is known.
    explicit DetailActivityProvider(std::shared_ptr<TARNAnnotation> placeholderItem);

    [[nodiscard]] const std::shared_ptr<TARNAnnotation>& annotation() const { return m_annotation; }
    void setAnnotation(std::shared_ptr<TARNAnnotation> annotation) { m_annotation = std::move(annotation); }

    // The text for the chosen activity (a QString), or an invalid value for none. Main thread.
    [[nodiscard]] QVariant itemForActivityType(const QString& activityType) override;
    [[nodiscard]] std::optional<QString> textForActivityType(const QString& activityType) const;

    // The service's social-media handle and the host name of its public web site.
    [[nodiscard]] static QString shareHandle();
    [[nodiscard]] static QString webHostName();

    // The marker's identifying texts, taken under the marker collection's guard.
    struct Subject {
        enum class Kind { None, Aircraft, Airport } kind = Kind::None;
        // Aircraft: registration, flight number, callsign, hex address. Airport: name and
        // formatted code in the first two. A null text is absent.
        QString first;
        QString second;
        QString third;
        QString fourth;
    };
    [[nodiscard]] static std::optional<QString> textForSubject(
        const Subject& subject, const QString& activityType, const QString& handle, const QString& hostName);

private:
    [[nodiscard]] Subject subject() const;

    std::shared_ptr<TARNAnnotation> m_annotation;
};
