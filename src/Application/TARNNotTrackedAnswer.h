#pragma once

#include <Platform/UI/AlertController.h>

#include <QString>
#include <QUrl>

#include <functional>

// The answer where the user asks for a flight or an aircraft that the map does not show (the
// map's pending selection, a historic search result, a row of an airport's board): the words
// and the presentation are the asker's; the choices come in one order everywhere, "Continue"
// (cancel) first, then "Create Alert" and "Playback" for a flight or "Flight History" for an
// aircraft, and "FAQ" last. A choice without a handler is not offered.
struct TARNNotTrackedAnswer {
    QString title;
    QString message;
    sv::AlertController::Style style = sv::AlertController::Style::Alert;
    QString objectName;
    std::function<void()> continueAction;
    std::function<void()> createAlert;
    std::function<void()> playback;
    std::function<void()> flightHistory;
    std::function<void()> faq;

    [[nodiscard]] sv::AlertController* make() const;
};

// The help page about flights that are not tracked, on the application API, for a flight
// number or for an aircraft's hex address; the value goes into its query percent-encoded.
enum class TARNNotTrackedSubject { flight, aircraft };
[[nodiscard]] QUrl notTrackedFAQURL(TARNNotTrackedSubject subject, const QString& value);
