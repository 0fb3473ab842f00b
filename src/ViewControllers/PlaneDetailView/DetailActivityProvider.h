#pragma once

#include <QString>

#include <memory>
#include <optional>

class TARNAnnotation;

// The text item of the share sheet of a selected marker: a short sentence about the aircraft
// or airport, worded for the activity the user picks (one wording for Twitter, another for
// Facebook and Mail, none for the rest), naming the service's account or its web site.
class DetailActivityProvider {
public:
    // Activity types as the share sheet names them.
    static constexpr const char* kActivityTypePostToTwitter = "PostToTwitter";
    static constexpr const char* kActivityTypePostToFacebook = "PostToFacebook";
    static constexpr const char* kActivityTypeMail = "Mail";

    // The placeholder item is the marker being shared; the provider describes it.
    explicit DetailActivityProvider(std::shared_ptr<TARNAnnotation> placeholderItem);

    [[nodiscard]] const std::shared_ptr<TARNAnnotation>& annotation() const { return m_annotation; }
    void setAnnotation(std::shared_ptr<TARNAnnotation> annotation) { m_annotation = std::move(annotation); }
    [[nodiscard]] const std::shared_ptr<TARNAnnotation>& placeholderItem() const { return m_placeholderItem; }

    // The text for the chosen activity, or none. Main thread.
    [[nodiscard]] std::optional<QString> itemForActivityType(const QString& activityType) const;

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

    std::shared_ptr<TARNAnnotation> m_placeholderItem;
    std::shared_ptr<TARNAnnotation> m_annotation;
};
