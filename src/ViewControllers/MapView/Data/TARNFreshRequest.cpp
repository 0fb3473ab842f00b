#include <ViewControllers/MapView/Data/TARNFreshRequest.h>

#include <Platform/Foundation/OperationQueue.h>

std::shared_ptr<sv::HTTPRequestOperation> getFresh(sv::HTTPRequestOperationManager& manager, const QUrl& url,
    sv::HTTPRequestOperation::Success success, sv::HTTPRequestOperation::Failure failure)
{
    sv::URLRequest request(url);
    request.cachePolicy = sv::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData;
    auto operation = manager.HTTPRequestOperationWithRequest(request, std::move(success), std::move(failure));
    manager.operationQueue()->addOperation(operation);
    return operation;
}
