#pragma once

#include <Platform/UI/CollectionViewFlowLayout.h>

// The flow layout of the detail screens' lists (the aircraft detail and the airport board). It
// lays itself out again on every change of the list's bounds, not only of its width: the
// pane's list changes height as the pane moves, and rows sized from that height follow.
class DetailCollectionViewLayout : public sv::CollectionViewFlowLayout {
    Q_OBJECT
public:
    explicit DetailCollectionViewLayout(QObject* parent = nullptr);

    [[nodiscard]] bool shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const override;
};
