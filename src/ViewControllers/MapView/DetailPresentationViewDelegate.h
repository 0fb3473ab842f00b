#pragma once

#include <LiveTraffic/TARNAnnotation.h>

#include <QMarginsF>
#include <QObject>

#include <functional>

// The detail pane is made by a later subsystem and handed to the map screen through its
// presenter hook; these two small protocols are how the two talk. They live here, with the map
// screen, so that the pane's library can come after the map's.

// The owner of the detail pane (the map screen): told once a pane has closed and gone. The pane
// that closed says which it is: a newer one may already have taken its place.
class DetailPresentationViewDelegate {
public:
    virtual ~DetailPresentationViewDelegate() = default;
    virtual void detailViewDidClose(const QObject& pane) = 0;
};

// What the map screen asks of the pane it shows.
class DetailPresentationPane {
public:
    virtual ~DetailPresentationPane() = default;
    // Closes the pane; `completion` runs once, after the owner has heard of the closing.
    virtual void dismiss(std::function<void()> completion) = 0;
    // The part of the map the pane leaves uncovered (focus mode keeps the aircraft inside it).
    [[nodiscard]] virtual QMarginsF edgeInsets() const = 0;
    // The marker the pane shows, if any.
    [[nodiscard]] virtual TARNAnnotationPtr annotation() const = 0;
};
