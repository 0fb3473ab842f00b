#pragma once

#include <ViewControllers/PlaneDetailView/PlaneDetailSectionContent.h>

#include <Platform/UI/AttributedString.h>

// The rows' runs of text as attributed text; a run without a size keeps the label's font.
[[nodiscard]] sv::AttributedString attributedText(const DetailTextRuns& runs);
// Sets a label's attributed text only when its runs changed, so that an unchanged refresh
// repaints nothing.
void setAttributedTextIfChanged(sv::AttributedLabel* label, const DetailTextRuns& runs);
