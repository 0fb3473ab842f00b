#include <Networking/UIImageViewNetworkExtensions.h>

#include <Networking/NetworkManager.h>

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/UI/ImageView.h>

#include <QImage>
#include <QPointer>

#include <atomic>

namespace {

// Names one request, so that its reply can tell whether it is still the view's; notes when its
// reply has come (on the network's thread) and when the main queue has taken it up.
struct ImageTicket {
    std::atomic<bool> answered { false };
    bool painted = false; // main thread
};

// What a view carries of its request: the operation, and its ticket.
class ImageRequest : public QObject {
public:
    explicit ImageRequest(sv::ImageView* view)
        : QObject(view)
    {
        setObjectName(QStringLiteral("svImageRequest"));
    }
    std::shared_ptr<NetworkOperation> operation;
    std::shared_ptr<ImageTicket> ticket;
};

ImageRequest* requestOf(const sv::ImageView* view, bool make)
{
    if (!view)
        return nullptr;
    auto* request = view->findChild<ImageRequest*>(QStringLiteral("svImageRequest"), Qt::FindDirectChildrenOnly);
    if (!request && make)
        request = new ImageRequest(const_cast<sv::ImageView*>(view));
    return request;
}

} // namespace

std::shared_ptr<NetworkOperation> imageOperation(const sv::ImageView* view)
{
    const ImageRequest* request = requestOf(view, false);
    return request ? request->operation : nullptr;
}

bool imageReplyAwaitsPainting(const sv::ImageView* view)
{
    const ImageRequest* request = requestOf(view, false);
    return request && request->ticket && request->ticket->answered.load() && !request->ticket->painted;
}

void cancelImageRequest(sv::ImageView* view)
{
    ImageRequest* request = requestOf(view, false);
    if (!request)
        return;
    if (request->operation)
        request->operation->cancel();
    request->operation.reset();
    request->ticket.reset();
}

void setImageWithURL(sv::ImageView* view, const QString& url, std::shared_ptr<sv::URLSession> session,
    sv::OperationQueue* queue, std::function<void()> completion)
{
    if (!view)
        return;
    cancelImageRequest(view);
    ImageRequest* request = requestOf(view, true);
    auto ticket = std::make_shared<ImageTicket>();
    request->ticket = ticket;
    QPointer<sv::ImageView> weakView(view);
    std::weak_ptr<ImageTicket> weakTicket = ticket;
    auto handler = [weakView, weakTicket, completion](const std::shared_ptr<NetworkResponse>& response) {
        if (const auto answered = weakTicket.lock())
            answered->answered.store(true);
        sv::DispatchQueue::main().async([weakView, weakTicket, completion, response] {
            sv::ImageView* target = weakView.data();
            if (!target)
                return;
            // A reply for a request the view has since replaced or cancelled is not its own:
            // it must not paint another row's picture into a reused cell.
            const ImageRequest* current = requestOf(target, false);
            const auto ticket = weakTicket.lock();
            if (!ticket || !current || current->ticket != ticket)
                return;
            ticket->painted = true;
            target->setImage(QImage());
            if (response && response->data && response->httpResponse) {
                const int status = response->httpResponse->statusCode();
                if (status >= 200 && status <= 202)
                    target->setImage(QImage::fromData(*response->data));
            }
            if (completion)
                completion();
        });
    };
    request->operation = NetworkManager::sharedManager().performFetch(
        url, std::nullopt, std::move(session), queue, std::move(handler));
}
