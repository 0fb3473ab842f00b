#pragma once

#include <Networking/NetworkOperation.h>
#include <Platform/Http/URLSession.h>

#include <QString>

#include <functional>
#include <memory>

namespace sv {
class ImageView;
class OperationQueue;
} // namespace sv

// Loading a picture from a URL into an image view through NetworkManager, with at most one
// request in flight per view: a new request, or a cell being reused, cancels the view's last.
// The view's old picture stays until the reply arrives; a reply that is not the view's current
// request (a late one for a reused cell) paints nothing and calls no completion.

// The view's request in flight (kept, finished, until the next one or a cancel), or none.
[[nodiscard]] std::shared_ptr<NetworkOperation> imageOperation(const sv::ImageView* view);
// Whether the reply to the view's current request has come and waits for the main queue to
// paint it (a request made meanwhile still keeps it from painting).
[[nodiscard]] bool imageReplyAwaitsPainting(const sv::ImageView* view);
// Cancels the view's request and forgets it; the picture is left as it is.
void cancelImageRequest(sv::ImageView* view);
// Cancels the view's request, then fetches `url` (NetworkManager's session and queue when none
// are given). On the reply the view's picture is cleared, then set to the decoded body of a
// 200 to 202 reply, then `completion` runs; all on the main queue.
void setImageWithURL(sv::ImageView* view, const QString& url, std::shared_ptr<sv::URLSession> session = {},
    sv::OperationQueue* queue = nullptr, std::function<void()> completion = {});
