#pragma once

#include <Platform/UI/ActivityViewController.h>

#include <QString>

// The share texts of the application, or of an aircraft someone has spotted with it: one
// sentence for every destination, with the product's social-media handle in place of its name
// for Twitter.
class TARNMenuActivityProvider : public sv::ActivityItemProvider {
public:
    static constexpr const char* kSocialMediaHandle = "@SkyvaneApp";

    // The application itself is the subject.
    TARNMenuActivityProvider();
    // An aircraft is the subject.
    TARNMenuActivityProvider(const QString& reg, const QString& fltno, const QString& callsign);

    [[nodiscard]] QVariant itemForActivityType(const QString& activityType) override;
};
